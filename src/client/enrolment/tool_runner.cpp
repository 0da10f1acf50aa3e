/*
 * Starts a program as a child process with its output going to a log file, then polls it until it
 * exits, overruns its time or is abandoned. The answer is empty for exit status 0 and otherwise a
 * sentence to show the user. Sentences about an abandoned run leave the log out, since nothing in
 * it explains that ending.
 */
#include "client/enrolment/tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace nelo::client {

std::optional<std::string> runTool(const ToolRun& run) {
  const std::string name = std::filesystem::path(run.command.at(0)).filename().string();
  const std::string seeLog = " (see " + run.log.string() + ")";
  if (run.abandoned()) return name + " was not started: the run was abandoned";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // File actions run in the order they were added: the log must be open on standard output before
  // standard error is made a duplicate of it. Sharing one open file also shares its write
  // position, so the two streams cannot overwrite each other.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // argv needs writable char pointers and the command is const, so a copy is made; it must outlive
  // the pointers into it.
  std::vector<std::string> arguments = run.command;
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  // posix_spawn returns the error number itself instead of setting errno, and does not search
  // PATH.
  const int failed = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return "cannot run " + run.command[0] + ": " + std::strerror(failed);

  // Polled rather than waited on with a signal, so no handler of ours is disturbed.
  const auto deadline = std::chrono::steady_clock::now() + run.timeLimit;
  int status = 0;
  for (;;) {
    // WNOHANG makes this return 0 at once while the child still runs, which leads on to the two
    // checks below.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return name + " could not be waited for" + seeLog;
    if (run.abandoned()) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return name + " was stopped: the run was abandoned";
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return name + " took longer than " + std::to_string(run.timeLimit.count()) + " s" + seeLog;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  if (WIFSIGNALED(status)) {
    return name + " was killed by signal " + std::to_string(WTERMSIG(status)) + seeLog;
  }
  return name + " failed with status " + std::to_string(WEXITSTATUS(status)) + seeLog;
}

}  // namespace nelo::client
