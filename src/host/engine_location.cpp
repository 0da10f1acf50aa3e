/*
 * Builds the engine's path from the folder that holds the running executable, asking the /proc
 * link before argv[0].
 */
#include "host/engine_location.h"

#include <filesystem>

namespace nelo::host {

namespace {

std::filesystem::path ourFolder(const char* argv0) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) self = std::filesystem::path(argv0 != nullptr ? argv0 : "");
  return self.parent_path();
}

}  // namespace

std::string engineBesideUs(const char* argv0) {
  return (ourFolder(argv0) / "nelo-speech").string();
}

std::string installedEngine(const char* argv0) {
  const auto folder = ourFolder(argv0);
  std::error_code error;
  if (std::filesystem::exists(folder / "nelo-speech", error))
    return (folder / "nelo-speech").string();
  // From /usr/libexec this gives /usr/bin/nelo-speech. A failed existence check also ends here,
  // and this path itself is not checked.
  return (folder.parent_path() / "bin" / "nelo-speech").string();
}

}  // namespace nelo::host
