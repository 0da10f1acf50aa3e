#include "ibus/input_settings.h"

#include <fstream>

#include "storage/private_files.h"
#include "storage/user_folders.h"

namespace nelo::ibus {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsFile = "settings";
constexpr const char* kPhrasesFile = "phrases";
constexpr const char* kLanguageFile = "ibus-language";

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<fs::path> configFile(const char* name) {
  const auto folder = userConfigFolder();
  if (!folder) return std::nullopt;
  return *folder / name;
}

// The file's lines; none when it cannot be read.
std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream stream(file);
  for (std::string line; std::getline(stream, line);) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

InputSettings readInputSettings() {
  const auto file = configFile(kSettingsFile);
  return file ? readInputSettings(*file) : InputSettings{};
}

InputSettings readInputSettings(const fs::path& file) {
  InputSettings settings;
  const auto lines = linesOf(file);
  for (size_t number = 1; number <= lines.size(); ++number) {
    const std::string line = trimmed(lines[number - 1]);
    if (line.empty() || line[0] == '#') continue;
    const auto equals = line.find('=');
    const std::string where = file.string() + ":" + std::to_string(number) + ": ";
    if (equals == std::string::npos) {
      settings.problems.push_back(where + "not a `key = value` line; it is left out");
      continue;
    }
    const std::string key = trimmed(line.substr(0, equals));
    const std::string value = trimmed(line.substr(equals + 1));
    if (key != "dictation-key") continue;
    if (const auto chord = parseKeyChord(value)) {
      settings.dictationKey = *chord;
    } else {
      settings.problems.push_back(where + "dictation-key: \"" + value +
                                  "\" is not a key (such as Ctrl+Shift+Space or Super+F9); "
                                  "using Ctrl+Shift+Space");
    }
  }
  return settings;
}

std::vector<std::string> readPhrases() {
  std::vector<std::string> phrases;
  const auto file = configFile(kPhrasesFile);
  if (!file) return phrases;
  for (auto& line : linesOf(*file)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!trimmed(line).empty()) phrases.push_back(std::move(line));
  }
  return phrases;
}

std::optional<std::string> rememberedLanguage() {
  const auto file = configFile(kLanguageFile);
  if (!file) return std::nullopt;
  const auto lines = linesOf(*file);
  if (lines.empty() || trimmed(lines[0]).empty()) return std::nullopt;
  return trimmed(lines[0]);
}

bool rememberLanguage(const std::string& tag) {
  const auto file = configFile(kLanguageFile);
  if (!file || makePrivateFolder(file->parent_path())) return false;
  return !writePrivateFile(*file, tag + "\n");
}

}  // namespace nelo::ibus
