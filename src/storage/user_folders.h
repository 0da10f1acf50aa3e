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

}  // namespace nelo
