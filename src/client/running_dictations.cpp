#include "client/running_dictations.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

// A folder of ours that only we may use: made 0700 when missing; one that exists must be a
// real folder (not a link) that we own, and is tightened to 0700.
bool privateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::getuid()) {
    return false;
  }
  return (status.st_mode & 0777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

// The process's start time in clock ticks since boot (field 22 of /proc/PID/stat), which tells
// two processes that had the same id apart; none when it is gone.
std::optional<std::string> startTime(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold spaces and parentheses: the fields follow the last ')'.
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(end + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return field;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> runningDictationsFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  fs::path base;
  if (runtime && runtime[0] == '/') {
    base = fs::path(runtime) / "nelo-speech";
  } else {
    base = "/tmp/nelo-speech-" + std::to_string(::getuid());
  }
  if (!privateFolder(base) || !privateFolder(base / "dictating")) return std::nullopt;
  return base / "dictating";
}

RunningDictation::RunningDictation() {
  const auto folder = runningDictationsFolder();
  const auto started = startTime(::getpid());
  if (!folder || !started) return;
  const fs::path entry = *folder / std::to_string(::getpid());
  std::ofstream(entry, std::ios::trunc) << *started << "\n";
  entry_ = entry;
}

RunningDictation::~RunningDictation() {
  std::error_code error;
  if (entry_) fs::remove(*entry_, error);
}

int stopRunningDictations() {
  const auto folder = runningDictationsFolder();
  if (!folder) return 0;
  int told = 0;
  std::error_code error;
  for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    char* rest = nullptr;
    const long pid = std::strtol(name.c_str(), &rest, 10);
    std::string listed;
    std::ifstream(it->path()) >> listed;
    const bool valid = pid > 0 && *rest == '\0' && pid != ::getpid();
    if (valid && startTime(pid_t(pid)) == listed) {
      if (::kill(pid_t(pid), SIGUSR1) == 0) ++told;
    } else {
      std::error_code ignored;
      fs::remove(it->path(), ignored);  // the process is gone, or the id is another's now
    }
  }
  return told;
}

}  // namespace nelo::client
