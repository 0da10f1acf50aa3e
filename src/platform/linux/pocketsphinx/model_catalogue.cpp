/*
 * Gathers the models found under two roots into one list, then answers lookups from that list
 * alone. The scan fills a map keyed by tag, the system's folders before the user's, and moves its
 * values into the catalogue. A loose request is first turned into one of the listed tags, then
 * looked up exactly.
 */
#include "platform/linux/pocketsphinx/model_catalogue.h"

#include <map>

#include "base/locale_match.h"
#include "storage/model_folders.h"
#include "storage/user_folders.h"

namespace nelo {

namespace {

InstalledModel installedModel(const ModelFolder& folder, bool perUser) {
  return InstalledModel{folder.tag,
                        folder.folder,
                        folder.files.acousticModel,
                        folder.files.dictionary,
                        folder.files.languageModel,
                        perUser,
                        nullptr};
}

}  // namespace

ModelRoots defaultModelRoots() {
  return ModelRoots{systemModelsFolder(), userModelsFolder()};
}

ModelCatalogue ModelCatalogue::scan(const ModelRoots& roots) {
  std::map<std::string, InstalledModel> found;
  if (roots.system) {
    for (const auto& folder : modelFoldersIn(*roots.system)) {
      found.insert_or_assign(folder.tag, installedModel(folder, /*perUser=*/false));
    }
  }
  if (roots.user) {
    for (const auto& folder : modelFoldersIn(*roots.user)) {
      InstalledModel model = installedModel(folder, /*perUser=*/true);
      // The entry already held for this tag must be moved out before insert_or_assign overwrites
      // it. With "de" under both roots, the catalogue lists the user's model and reaches the
      // system's through `general`.
      if (const auto system = found.find(folder.tag); system != found.end()) {
        model.general = std::make_shared<const InstalledModel>(std::move(system->second));
      }
      found.insert_or_assign(folder.tag, std::move(model));
    }
  }
  ModelCatalogue catalogue;
  // A std::map iterates in key order, which is what sorts models_ by tag.
  for (auto& [tag, model] : found) catalogue.models_.push_back(std::move(model));
  return catalogue;
}

std::vector<Locale> ModelCatalogue::locales() const {
  std::vector<Locale> locales;
  for (const auto& model : models_) locales.push_back(Locale{model.tag});
  return locales;
}

// The pointer leads into models_, so it must not outlive the catalogue.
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
