/*
 * Works out the user's folders from the environment, anew on each call. userFolder picks the base,
 * and the models, dictations, learned and trials folders are built on the data folder, so they
 * have no path when it has none.
 */
#include "storage/user_folders.h"

#include <cstdlib>

namespace nelo {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> userFolder(const char* variable, const char* underHome) {
  const char* base = std::getenv(variable);
  // An unset, empty or relative value falls through to HOME: with XDG_CACHE_HOME=cache and
  // HOME=/home/u the result is /home/u/.cache/nelo-speech.
  if (base && base[0] == '/') return fs::path(base) / "nelo-speech";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return fs::path(home) / underHome / "nelo-speech";
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> userDataFolder() {
  return userFolder("XDG_DATA_HOME", ".local/share");
}

std::optional<fs::path> userCacheFolder() {
  return userFolder("XDG_CACHE_HOME", ".cache");
}

std::optional<fs::path> userConfigFolder() {
  return userFolder("XDG_CONFIG_HOME", ".config");
}

std::optional<fs::path> userModelsFolder() {
  if (const auto data = userDataFolder()) return *data / "models";
  return std::nullopt;
}

std::optional<fs::path> keptDictationsFolder() {
  if (const auto data = userDataFolder()) return *data / "dictations";
  return std::nullopt;
}

std::optional<fs::path> learnedDataFolder() {
  if (const auto data = userDataFolder()) return *data / "learned";
  return std::nullopt;
}

std::optional<fs::path> profileTrialsFolder() {
  if (const auto data = userDataFolder()) return *data / "trials";
  return std::nullopt;
}

}  // namespace nelo
