/*
 * Finds complete recogniser models on disk and the language each serves. modelFoldersIn takes the
 * language from each subfolder's name and keeps those in which readModelFolder finds all three
 * parts; findModelFolder chooses from that list. Entries are visited in name order, and the choice
 * between several candidates rests on it. Nothing is cached, and a folder that cannot be opened
 * counts as empty.
 */
#include "storage/model_folders.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <system_error>

#include "base/locale_match.h"
#include "storage/language_folders.h"

#ifndef NELO_POCKETSPHINX_MODEL_DIR
#error "the build names the system's model folder (NELO_POCKETSPHINX_MODEL_DIR)"
#endif

namespace nelo {

namespace fs = std::filesystem;

namespace {

// Links are followed, so a link to a readable file that is not empty counts as well.
bool isUsableFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  const auto size = fs::file_size(path, error);
  return !error && size > 0 && ::access(path.c_str(), R_OK) == 0;
}

bool isAcousticModel(const fs::path& folder) {
  for (const char* name : {"feat.params", "mdef", "means", "variances", "transition_matrices"}) {
    if (!isUsableFile(folder / name)) return false;
  }
  // Semi-continuous models keep their mixture weights compressed in sendump.
  return isUsableFile(folder / "sendump") || isUsableFile(folder / "mixture_weights");
}

// The phonetic test comes first because "en-us-phone.lm.bin" also has a language model's ending.
bool isLanguageModelName(const std::string& name) {
  if (name.find("-phone.") != std::string::npos) return false;
  return name.ends_with(".lm.bin") || name.ends_with(".lm");
}

// The entries of a folder in name order.
std::vector<fs::directory_entry> sortedEntries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

}  // namespace

fs::path systemModelsFolder() {
  return NELO_POCKETSPHINX_MODEL_DIR;
}

// Each part is set once, by the first candidate that passes: with an empty "a.dict" and a good
// "b.dict", the second is taken. Folders are told apart before endings are looked at, so a folder
// named "x.dict" is never taken for a dictionary.
std::optional<ModelFiles> readModelFolder(const fs::path& folder) {
  ModelFiles files;
  for (const auto& entry : sortedEntries(folder)) {
    const std::string name = entry.path().filename().string();
    std::error_code error;
    if (entry.is_directory(error)) {
      if (files.acousticModel.empty() && isAcousticModel(entry.path())) {
        files.acousticModel = entry.path();
      }
    } else if (name.ends_with(".dict")) {
      if (files.dictionary.empty() && isUsableFile(entry.path())) files.dictionary = entry.path();
    } else if (isLanguageModelName(name)) {
      if (files.languageModel.empty() && isUsableFile(entry.path())) {
        files.languageModel = entry.path();
      }
    }
  }
  if (files.acousticModel.empty() || files.dictionary.empty() || files.languageModel.empty()) {
    return std::nullopt;
  }
  return files;
}

std::vector<ModelFolder> modelFoldersIn(const fs::path& root) {
  std::map<std::string, ModelFolder> found;
  for (const auto& entry : sortedEntries(root)) {
    std::error_code error;
    if (!entry.is_directory(error)) continue;
    const std::string name = entry.path().filename().string();
    const auto tag = languageOfFolderName(name);
    if (!tag) continue;
    const auto known = found.find(*tag);
    // A canonically named folder already found is final; one found under another name gives way
    // only to the canonical name. "EN-us" sorts before "en-US" and is replaced by it, while
    // "en-us" sorts after it and is skipped.
    if (known != found.end() && known->second.folder.filename() == *tag) continue;
    if (known != found.end() && name != *tag) continue;
    auto files = readModelFolder(entry.path());
    // Tested before the map is touched, so an incomplete "en-US" does not push out a complete
    // "EN-us".
    if (!files) continue;
    // Has to overwrite: a plain insert would keep the folder found earlier.
    found.insert_or_assign(*tag, ModelFolder{*tag, entry.path(), std::move(*files)});
  }
  std::vector<ModelFolder> folders;
  // The map's key order gives the order by tag.
  for (auto& [tag, folder] : found) folders.push_back(std::move(folder));
  return folders;
}

std::optional<ModelFolder> findModelFolder(const fs::path& root, const std::string& requested) {
  auto folders = modelFoldersIn(root);
  std::vector<std::string> tags;
  for (const auto& folder : folders) tags.push_back(folder.tag);
  const auto tag = bestMatchingTag(tags, Locale{requested});
  if (!tag) return std::nullopt;
  // Tags are unique in the list, so at most one folder matches; it is moved out of a list that
  // ends with this call.
  for (auto& folder : folders) {
    if (folder.tag == *tag) return std::move(folder);
  }
  return std::nullopt;
}

}  // namespace nelo
