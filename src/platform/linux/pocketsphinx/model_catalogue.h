#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/locale.h"

namespace nelo {

// The files PocketSphinx needs for one language.
struct InstalledModel {
  std::string tag;  // BCP-47, from the name of the model's directory
  std::filesystem::path directory;
  std::filesystem::path acousticModel;  // a directory: mdef, means, variances, ...
  std::filesystem::path dictionary;
  std::filesystem::path languageModel;
  // Models in the user's data directory can hold anything: they are verified before the
  // decoder of this process sees them (verifyPerUserModel).
  bool perUser = false;
  // For a per-user model, the system's model of the same language, which serves instead when
  // the per-user one fails its checks; null otherwise.
  std::shared_ptr<const InstalledModel> general;
};

// Where models are looked for. Either root may be absent.
struct ModelRoots {
  std::optional<std::filesystem::path> system;
  std::optional<std::filesystem::path> user;
};

// The system's PocketSphinx model directory and $XDG_DATA_HOME/nelo-speech/models (or
// ~/.local/share/nelo-speech/models): systemModelsFolder() and userModelsFolder().
ModelRoots defaultModelRoots();

// The complete models found under the roots, one per language, ordered by tag. A per-user
// model replaces the system's for the same language. Lookups only ever match tags against what
// was found on disk: no path is built from a requested language.
class ModelCatalogue {
 public:
  static ModelCatalogue scan(const ModelRoots& roots);

  const std::vector<InstalledModel>& models() const { return models_; }
  std::vector<Locale> locales() const;
  // The model for exactly this tag (as listed), or null.
  const InstalledModel* find(const std::string& tag) const;
  // The model that best serves the requested language (bestMatchingTag), or null.
  const InstalledModel* bestMatch(const Locale& requested) const;

 private:
  std::vector<InstalledModel> models_;
};

}  // namespace nelo
