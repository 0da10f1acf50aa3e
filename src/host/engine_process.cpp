/*
 * Starts a child process with its three standard streams on pipes and looks after it until it is
 * reaped. start makes the pipes, spawns the child and hands our ends to an EngineProcess, which
 * owns them and the pid from then on. send and closeInput work on the input end, while the caller
 * reads the other two. kill only signals; wait reaps and keeps the status, and the destructor does
 * both for a child not yet reaped.
 */
#include "host/engine_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace nelo::host {

namespace {

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The spawn attributes: a new process group, and default dispositions for the signals we catch
// or ignore ourselves, so the engine starts as a freshly started program would.
struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() {
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The signal mask is inherited, so a signal blocked in our thread would otherwise stay blocked
    // in the engine.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

}  // namespace

std::variant<EngineProcess, std::string> EngineProcess::start(
    const std::string& path, const std::vector<std::string>& args) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) return std::string(std::strerror(errno));
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    const std::string reason = std::strerror(errno);
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    return reason;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 stay open across exec, while the original pipe ends, being
  // close-on-exec, do not reach the engine.
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  pid_t pid = -1;
  const SpawnAttributes attributes;
  const int spawned =
      posix_spawn(&pid, path.c_str(), &actions, &attributes.attributes, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends must be closed here: while we held a write end ourselves, reading the output
  // would never come to an end.
  for (int fd : {in[0], out[1], err[1]}) ::close(fd);
  if (spawned != 0) {
    for (int fd : {in[1], out[0], err[0]}) ::close(fd);
    return std::string(std::strerror(spawned));
  }
  for (int fd : {out[0], err[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return EngineProcess(pid, in[1], out[0], err[0]);
}

EngineProcess::EngineProcess(EngineProcess&& other) noexcept
    : pid_(other.pid_),
      input_(other.input_),
      output_(other.output_),
      errors_(other.errors_),
      reaped_(other.reaped_),
      status_(other.status_) {
  // The source is emptied so that its destructor neither kills the child nor closes descriptors
  // that now belong to the new object.
  other.pid_ = -1;
  other.input_ = other.output_ = other.errors_ = -1;
}

EngineProcess::~EngineProcess() {
  if (pid_ > 0 && !reaped_) {
    // Killing first keeps wait from blocking for as long as the engine would go on running.
    kill();
    wait();
  }
  closeIfOpen(input_);
  closeIfOpen(output_);
  closeIfOpen(errors_);
}

void EngineProcess::send(const std::string& line) {
  if (input_ < 0) return;
  const std::string bytes = line + "\n";
  size_t done = 0;
  // A write may take only part of the bytes; the next one continues where it stopped.
  while (done < bytes.size()) {
    const ssize_t written = ::write(input_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return;
    done += size_t(written);
  }
}

void EngineProcess::closeInput() {
  closeIfOpen(input_);
}

void EngineProcess::kill() {
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
}

int EngineProcess::wait() {
  // Once reaped, the pid may belong to another process, so the stored status is given instead of
  // waiting again.
  if (reaped_ || pid_ <= 0) return status_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  reaped_ = true;
  // An engine ended by SIGKILL (9) gives 137; one that exits with 3 gives 3.
  status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return status_;
}

}  // namespace nelo::host
