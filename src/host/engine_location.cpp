#include "host/engine_location.h"

#include <filesystem>

namespace nelo::host {

std::string engineBesideUs(const char* argv0) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) self = std::filesystem::path(argv0 != nullptr ? argv0 : "");
  return (self.parent_path() / "nelo-speech").string();
}

}  // namespace nelo::host
