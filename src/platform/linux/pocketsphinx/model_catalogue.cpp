#include "platform/linux/pocketsphinx/model_catalogue.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

#include "base/bcp47.h"
#include "base/locale_match.h"
#include "storage/user_folders.h"

#ifndef NELO_POCKETSPHINX_MODEL_DIR
#define NELO_POCKETSPHINX_MODEL_DIR "/usr/share/pocketsphinx/model"
#endif

namespace nelo {

namespace fs = std::filesystem;

namespace {

// Present, readable and not empty: an empty file is what an interrupted copy leaves behind.
bool isUsableFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  const auto size = fs::file_size(path, error);
  return !error && size > 0 && ::access(path.c_str(), R_OK) == 0;
}

bool isAcousticModel(const fs::path& directory) {
  for (const char* name : {"feat.params", "mdef", "means", "variances", "transition_matrices"}) {
    if (!isUsableFile(directory / name)) return false;
  }
  // Semi-continuous models keep their mixture weights compressed in sendump.
  return isUsableFile(directory / "sendump") || isUsableFile(directory / "mixture_weights");
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isLanguageModelName(const std::string& name) {
  if (name.find("-phone.") != std::string::npos) return false;
  return endsWith(name, ".lm.bin") || endsWith(name, ".lm");
}

// The entries of a directory in name order, so that the choice among several candidates does
// not depend on the file system.
std::vector<fs::directory_entry> sortedEntries(const fs::path& directory) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

// The tag a directory name stands for, or none when it names no language.
std::optional<std::string> tagOfDirectoryName(const std::string& name) {
  if (name.empty() || name.front() == '.') return std::nullopt;
  const std::string tag = bcp47(Locale{name});
  const std::string language = tag.substr(0, tag.find('-'));
  const bool letters =
      !language.empty() && std::all_of(language.begin(), language.end(),
                                       [](unsigned char c) { return std::isalpha(c) != 0; });
  if (!letters) return std::nullopt;
  return tag;
}

void scanRoot(const fs::path& root, bool perUser, std::map<std::string, InstalledModel>& found) {
  for (const auto& entry : sortedEntries(root)) {
    std::error_code error;
    if (!entry.is_directory(error)) continue;
    const auto tag = tagOfDirectoryName(entry.path().filename().string());
    if (!tag) continue;
    auto model = readModelDirectory(entry.path());
    if (!model) continue;
    model->tag = *tag;
    model->perUser = perUser;
    found.insert_or_assign(*tag, std::move(*model));
  }
}

}  // namespace

ModelRoots defaultModelRoots() {
  ModelRoots roots;
  roots.system = fs::path(NELO_POCKETSPHINX_MODEL_DIR);
  if (const auto data = userDataFolder()) roots.user = *data / "models";
  return roots;
}

std::optional<InstalledModel> readModelDirectory(const fs::path& directory) {
  InstalledModel model;
  model.directory = directory;
  for (const auto& entry : sortedEntries(directory)) {
    const std::string name = entry.path().filename().string();
    std::error_code error;
    if (entry.is_directory(error)) {
      if (model.acousticModel.empty() && isAcousticModel(entry.path())) {
        model.acousticModel = entry.path();
      }
    } else if (endsWith(name, ".dict")) {
      if (model.dictionary.empty() && isUsableFile(entry.path())) model.dictionary = entry.path();
    } else if (isLanguageModelName(name)) {
      if (model.languageModel.empty() && isUsableFile(entry.path())) {
        model.languageModel = entry.path();
      }
    }
  }
  if (model.acousticModel.empty() || model.dictionary.empty() || model.languageModel.empty()) {
    return std::nullopt;
  }
  return model;
}

ModelCatalogue ModelCatalogue::scan(const ModelRoots& roots) {
  std::map<std::string, InstalledModel> found;
  if (roots.system) scanRoot(*roots.system, /*perUser=*/false, found);
  if (roots.user) scanRoot(*roots.user, /*perUser=*/true, found);
  ModelCatalogue catalogue;
  for (auto& [tag, model] : found) catalogue.models_.push_back(std::move(model));
  return catalogue;
}

std::vector<Locale> ModelCatalogue::locales() const {
  std::vector<Locale> locales;
  for (const auto& model : models_) locales.push_back(Locale{model.tag});
  return locales;
}

const InstalledModel* ModelCatalogue::find(const std::string& tag) const {
  for (const auto& model : models_) {
    if (model.tag == tag) return &model;
  }
  return nullptr;
}

const InstalledModel* ModelCatalogue::bestMatch(const Locale& requested) const {
  std::vector<std::string> tags;
  for (const auto& model : models_) tags.push_back(model.tag);
  const auto tag = bestMatchingTag(tags, requested);
  return tag ? find(*tag) : nullptr;
}

}  // namespace nelo
