#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "client/enrolment/adaptation.h"

namespace nelo::client {

// The installed model folder for a language: the folder under `root` whose name is the tag,
// letter case aside (Debian names its English model "en-us"), with its acoustic model (the
// subfolder holding "mdef"), its "*.dict" and its "*.lm.bin". The folder's name goes with it.
struct ModelFolder {
  std::string name;
  GeneralModel files;
};
std::optional<ModelFolder> findModelFolder(const std::filesystem::path& root,
                                           const std::string& tag);

// Where Debian installs PocketSphinx's models.
std::filesystem::path systemModelRoot();
// $XDG_DATA_HOME/nelo-speech/models, or ~/.local/share/nelo-speech/models: the per-user models
// the engine reads before the system's.
std::optional<std::filesystem::path> userModelRoot();
// The file in which the engine keeps the last dictation's cepstral mean for the per-user model
// of this folder name ($XDG_CACHE_HOME/nelo-speech). A new profile removes it, so the next
// dictation starts from the profile's own mean.
std::optional<std::filesystem::path> userMeanCacheFile(const std::string& folderName);

// The folder in which the engine keeps the user's dictations in this language, for learning
// their voice: $XDG_DATA_HOME/nelo-speech/dictations/<tag> (or under ~/.local/share). The engine
// keeps them only while it exists.
std::optional<std::filesystem::path> keptDictationsFolder(const std::string& folderName);

}  // namespace nelo::client
