#include "platform/linux/pocketsphinx/pocketsphinx_model_check.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "storage/model_checksums.h"

extern char** environ;

namespace nelo {

namespace fs = std::filesystem;

namespace {

// Far beyond a real load (about a second), short enough that a hung check cannot hold a
// dictation for long.
constexpr auto kCheckTimeout = std::chrono::seconds(20);

constexpr int kHearsOtherwise = 3;  // the checker's exit status when the model mishears

PlatformError rejected(const InstalledModel& model) {
  return PlatformError{"the speech model in " + model.directory.string() +
                       " is damaged or incomplete; reinstall it or remove that directory"};
}

PlatformError mishears(const InstalledModel& model) {
  return PlatformError{"the speech model in " + model.directory.string() +
                       " hears a test recording otherwise than the general model: it is damaged; "
                       "reinstall it or remove that directory"};
}

// Starts the checker with its standard streams on /dev/null: whatever PocketSphinx prints must
// never reach the host's event stream. A new program image rather than a bare fork, because a
// forked copy of a threaded process may find a lock held forever by a thread it lacks. Our
// process identifier goes last: the checker ends itself when its parent is no longer that.
std::error_code spawnChecker(const fs::path& checker, const InstalledModel& model, pid_t& child) {
  std::vector<std::string> arguments{
      checker.string(),          model.directory.string(),     model.acousticModel.string(),
      model.dictionary.string(), model.languageModel.string(), std::to_string(::getpid())};
  if (const auto& general = model.general) {
    arguments.insert(arguments.end(),
                     {model.tag, general->acousticModel.string(), general->dictionary.string(),
                      general->languageModel.string()});
  }
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
  }
  const int failed = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return std::error_code(failed, std::generic_category());
}

}  // namespace

fs::path installedHelper(const std::string& name) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return self.parent_path() / ".." / "libexec" / "nelo-speech" / name;
}

fs::path installedModelChecker() {
  return installedHelper("nelo-speech-model-check");
}

MaybeError checkModelLoads(const InstalledModel& model, const fs::path& checker) {
  pid_t child = 0;
  if (const auto error = spawnChecker(checker, model, child)) {
    return PlatformError{"could not check the speech model in " + model.directory.string() + ": " +
                         checker.string() + ": " + error.message() + "; reinstall nelo-speech"};
  }
  const auto deadline = std::chrono::steady_clock::now() + kCheckTimeout;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return rejected(model);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return rejected(model);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kHearsOtherwise) return mishears(model);
  return rejected(model);
}

MaybeError verifyPerUserModel(const InstalledModel& model, const fs::path& checker) {
  const auto verdict = verifyModelChecksums(model.directory);
  switch (verdict.kind) {
    case ChecksumVerdict::Kind::intact:
      return std::nullopt;
    case ChecksumVerdict::Kind::changed:
      return PlatformError{"the speech model in " + model.directory.string() +
                           " is damaged: " + verdict.reason};
    case ChecksumVerdict::Kind::unrecorded:
      break;
  }
  if (auto failed = checkModelLoads(model, checker)) return failed;
  // It passed as an install's check passes: from now on its files are compared instead, which
  // costs milliseconds, not a second of loading; a folder we may not write is checked each time.
  (void)recordModelChecksums(model.directory);
  return std::nullopt;
}

}  // namespace nelo
