/*
 * Reads what the user set for the input method: the shared settings file, the phrases file, and a
 * one-line file with the language last chosen in the menu, which is also written here. A setting
 * that is absent or empty leaves the default in place. A dictation key that does not parse does
 * the same, but adds a line to the problems. Having no path for a file is no error when reading;
 * it gives defaults or nothing.
 */
#include "ibus/input_settings.h"

#include <fstream>

#include "storage/private_files.h"
#include "storage/settings.h"
#include "storage/user_folders.h"

namespace nelo::ibus {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLanguageFile = "ibus-language";

// The carriage return is stripped as well, for files with Windows line ends. In " en-GB\r" the
// first kept index is 1 and the last is 5, so 5 characters remain.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<fs::path> languageFile() {
  const auto folder = userConfigFolder();
  if (!folder) return std::nullopt;
  return *folder / kLanguageFile;
}

}  // namespace

InputSettings readInputSettings() {
  const auto file = userSettingsFile();
  return file ? readInputSettings(*file) : InputSettings{};
}

InputSettings readInputSettings(const fs::path& file) {
  const UserSettings user = readUserSettings(file);
  InputSettings settings;
  settings.problems = user.problems;
  if (const Setting* key = user.find("dictation-key"); key != nullptr && !key->value.empty()) {
    if (const auto chord = parseKeyChord(key->value)) {
      settings.dictationKey = *chord;
    } else {
      settings.problems.push_back(user.placeOf(*key) + ": dictation-key: \"" + key->value +
                                  "\" is not a key (such as Ctrl+Shift+Space or Super+F9); "
                                  "using Ctrl+Shift+Space");
    }
  }
  // The engine judges these two, as for nelo-dictate: a language it cannot serve is reported
  // at the dictation, an unknown device falls back to the default one.
  for (auto [key, into] :
       {std::pair{"language", &settings.language}, std::pair{"device", &settings.device}}) {
    if (const Setting* set = user.find(key); set != nullptr && !set->value.empty()) {
      *into = set->value;
    }
  }
  return settings;
}

std::vector<std::string> readPhrases(std::vector<std::string>* problems) {
  const auto file = userPhrasesFile();
  if (!file) return {};
  UserPhrases phrases = readUserPhrases(*file);
  // The caller's list is replaced, not added to; it stays untouched when the phrases file has no
  // path.
  if (problems != nullptr) *problems = std::move(phrases.problems);
  return std::move(phrases.phrases);
}

std::optional<std::string> rememberedLanguage() {
  const auto file = languageFile();
  if (!file) return std::nullopt;
  std::ifstream stream(*file);
  std::string line;
  // With no file to open, getline fails and leaves the line empty, which ends as "never chosen"
  // below.
  std::getline(stream, line);
  line = trimmed(line);
  if (line.empty()) return std::nullopt;
  return line;
}

bool rememberLanguage(const std::string& tag) {
  const auto file = languageFile();
  // Both storage helpers return something that tests true on failure, hence the negation on the
  // write. The folder comes first because the file is written into it.
  if (!file || makePrivateFolder(file->parent_path())) return false;
  return !writePrivateFile(*file, tag + "\n");
}

}  // namespace nelo::ibus
