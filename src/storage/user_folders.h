#pragma once

#include <filesystem>
#include <optional>

namespace nelo {

// The folders in which nelo-speech keeps what belongs to the user, shared by the engine and
// every front end: $XDG_DATA_HOME/nelo-speech, $XDG_CACHE_HOME/nelo-speech and
// $XDG_CONFIG_HOME/nelo-speech, or their defaults under $HOME (~/.local/share, ~/.cache,
// ~/.config). A relative XDG variable is ignored, as the base-directory convention says; none
// without an absolute home. Only the paths: nothing is created.
std::optional<std::filesystem::path> userDataFolder();
std::optional<std::filesystem::path> userCacheFolder();
std::optional<std::filesystem::path> userConfigFolder();

// What lives there, each a folder per language (language_folders.h):
// the per-user speech models, which replace the system's for their language (models/);
std::optional<std::filesystem::path> userModelsFolder();
// the dictations kept, while the user wants them, to adapt the model to their voice
// (dictations/);
std::optional<std::filesystem::path> keptDictationsFolder();
// what was learned from the user's own text (learned/);
std::optional<std::filesystem::path> learnedDataFolder();
// where a new speaker profile waits for its first dictation to be judged, and the judge leaves
// its verdict: <tag> while the profile of that language is on trial, <tag>.json once judged
// (trials/).
std::optional<std::filesystem::path> profileTrialsFolder();
// The stored cepstral means are in userCacheFolder(): losing them costs only a first utterance.

}  // namespace nelo
