/*
 * Runs the dictation client as a child process in a temporary folder of its own, either on a
 * pseudo-terminal or on pipes, and lets a test type, resize, send signals and read what comes
 * back. The constructor writes the scenario and settings first and then starts the child. All
 * output passes through pump, which sorts the bytes into the screen, the output buffer or the
 * error text; the waiting methods call it in a loop until their condition or deadline is met. The
 * exit status is collected once and kept in status_, which also tells the destructor whether there
 * is still a process to kill.
 */
#include "client/client_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace nelo::test {

namespace {

using Clock = std::chrono::steady_clock;

// Builds the null-terminated array that exec expects. The pointers lead into the given strings, so
// that vector must outlive the result and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& text : strings) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// The variables set below are first dropped from the inherited ones: with two entries of one name,
// getenv would normally find the earlier, inherited one.
std::vector<std::string> environmentWith(const std::string& folder) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("NELO_SIM_") && !text.starts_with("XDG_RUNTIME_DIR=") &&
        !text.starts_with("XDG_CONFIG_HOME=")) {
      env.emplace_back(text);
    }
  }
  env.push_back("NELO_SIM_SCENARIO=" + folder + "/scenario.json");
  env.push_back("NELO_SIM_JOURNAL=" + folder + "/journal.jsonl");
  // The run's own: no other test's dictations, and none of the user's settings.
  env.push_back("XDG_RUNTIME_DIR=" + folder);
  env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
  return env;
}

// pump reads until nothing is left, and on a blocking descriptor that last read would hang.
void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The reset to -1 makes a second call harmless; otherwise it could close an unrelated file that
// has since been given the same number.
void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

ClientRun::ClientRun(const Json& scenario, Options options)
    : mode_(options.mode), screen_(options.columns, options.rows) {
  // Writing to a client that has gone then fails with EPIPE, which ends type(), instead of killing
  // the test process. The setting is process-wide, and an ignored signal stays ignored across
  // exec, so the client inherits it.
  signal(SIGPIPE, SIG_IGN);
  std::string pattern = (std::filesystem::temp_directory_path() / "nelo-client-XXXXXX").string();
  // mkdtemp replaces the X's in place, hence the writable string.
  folder_ = mkdtemp(pattern.data());
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // client starts. The scenario text, when given, replaces the JSON and need not be valid JSON.
  std::ofstream(folder_ + "/scenario.json") << options.scenarioText.value_or(scenario.dump(2));
  if (!options.configFiles.empty()) {
    std::filesystem::create_directories(folder_ + "/config/nelo-speech");
    for (const auto& [name, text] : options.configFiles) {
      std::ofstream(folder_ + "/config/nelo-speech/" + name) << text;
    }
  }

  std::vector<std::string> argv{NELO_DICTATE_EXECUTABLE, "--engine", NELO_SIM_EXECUTABLE};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  const auto env = environmentWith(folder_);
  if (mode_ != Mode::pipes) {
    startOnTerminal(
        argv, env,
        {.ws_row = options.rows, .ws_col = options.columns, .ws_xpixel = 0, .ws_ypixel = 0});
  } else {
    startOnPipes(argv, env, options.inputFromNull);
  }
}

void ClientRun::startOnTerminal(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment, winsize size) {
  int master = -1;
  if (openpty(&master, &terminal_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // Taken before the client runs, so it is the state against which a test can compare the terminal
  // afterwards.
  tcgetattr(terminal_, &initialSettings_);
  int captured[2] = {-1, -1};
  if (mode_ == Mode::capture && pipe2(captured, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Everything the child needs is prepared before fork: after it, only exec.
  auto argv = arguments;
  auto env = environment;
  auto argvPointers = pointers(argv);
  auto envPointers = pointers(env);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(master);
    // A session of its own with the terminal as its controlling one: the shell's job.
    if (login_tty(dup(terminal_)) != 0) _exit(126);
    // login_tty was given a duplicate, which it closes itself once it has become the standard
    // streams. This original has to be closed separately.
    close(terminal_);
    // text=$(nelo-dictate): only standard output goes to the shell.
    if (captured[1] >= 0 && dup2(captured[1], STDOUT_FILENO) < 0) _exit(126);
    execve(argvPointers[0], argvPointers.data(), envPointers.data());
    // Reached only if execve failed; 127 and 126 follow the shell's convention. _exit skips the
    // exit handlers and buffered output that fork copied from the test process.
    _exit(127);
  }
  // openpty does not set this flag, and without it children started later would inherit both sides
  // of the terminal.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(terminal_, F_SETFD, FD_CLOEXEC);
  setNonBlocking(master);
  // Both names stand for one descriptor here, which is why the destructor compares them before
  // closing.
  input_ = master;
  output_ = master;
  // Errors go to the terminal along with the rest, so there is no separate stream for pump to
  // poll.
  errorsEnded_ = true;
  if (captured[0] >= 0) {
    // Our copy of the writing end must go, or the captured output would never reach its end.
    close(captured[1]);
    captured_ = captured[0];
    setNonBlocking(captured_);
    capturedEnded_ = false;
  }
}

void ClientRun::startOnPipes(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment, bool inputFromNull) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inputFromNull) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  } else {
    // The copies made by dup2 lose the close-on-exec flag, so the client keeps its standard
    // streams while the original pipe ends vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own, without a controlling terminal, even when the tests run at one.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  auto argv = arguments;
  auto env = environment;
  auto argvPointers = pointers(argv);
  auto envPointers = pointers(env);
  const int spawned = posix_spawn(&pid_, argvPointers[0], &actions, &attributes,
                                  argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // With the child's ends still open here, reading would never see the end of output, and writing
  // to a dead client would not fail.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  input_ = in[1];
  output_ = out[0];
  errorsFd_ = err[0];
  if (spawned != 0) throw std::runtime_error("cannot start nelo-dictate");
  setNonBlocking(output_);
  setNonBlocking(errorsFd_);
}

ClientRun::~ClientRun() {
  if (!status_ && pid_ > 0) {
    // The child leads its own session and group, so the negative pid also reaches processes it
    // started in that group. Once status_ is set the pid may belong to someone else, hence the
    // check above.
    kill(-pid_, SIGKILL);
    int ignored = 0;
    waitpid(pid_, &ignored, 0);
  }
  if (output_ != input_) closeIfOpen(output_);
  closeIfOpen(input_);
  closeIfOpen(errorsFd_);
  closeIfOpen(captured_);
  closeIfOpen(terminal_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void ClientRun::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(input_, bytes.data(), bytes.size());
    // The terminal's master is non-blocking, so a full input queue gives EAGAIN and the write is
    // tried again. Other errors end the typing silently.
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written <= 0) return;
    bytes.remove_prefix(size_t(written));
  }
}

void ClientRun::closeInput() {
  // On a terminal the input is also the output, so closing it would cut off the screen as well.
  ASSERT_EQ(mode_, Mode::pipes);
  closeIfOpen(input_);
}

void ClientRun::resize(unsigned short columns, unsigned short rows) {
  // What the client drew for the old size is read first, until 20 ms pass without output. Only
  // then does the screen change, and the terminal last, so that the redraw it triggers is
  // interpreted at the new size.
  while (pump(Clock::now() + 20ms)) {
  }
  screen_.resize(columns, rows);
  const winsize size{.ws_row = rows, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
  ioctl(terminal_, TIOCSWINSZ, &size);
}

void ClientRun::signalGroup(int signal) {
  kill(-pid_, signal);
}

// Waits until the deadline for something to arrive, then reads each ready stream dry. False means
// that no bytes came: the time ran out, all streams have ended, or one ended just now.
bool ClientRun::pump(Clock::time_point deadline) {
  std::vector<pollfd> fds;
  if (!outputEnded_) fds.push_back({output_, POLLIN, 0});
  if (!errorsEnded_) fds.push_back({errorsFd_, POLLIN, 0});
  if (!capturedEnded_) fds.push_back({captured_, POLLIN, 0});
  if (fds.empty()) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // A deadline already past gives 0, a mere look at what is there; a negative timeout would make
  // poll wait forever.
  if (poll(fds.data(), fds.size(), int(std::max<int64_t>(left.count(), 0))) <= 0) return false;
  bool got = false;
  char chunk[65536];
  for (const auto& fd : fds) {
    if (fd.revents == 0) continue;
    const bool isOutput = fd.fd == output_;
    const bool isCaptured = fd.fd == captured_;
    for (;;) {
      const ssize_t count = read(fd.fd, chunk, sizeof chunk);
      if (count > 0) {
        got = true;
        const std::string_view bytes(chunk, size_t(count));
        // Captured output and piped output share one buffer, so the line readers work alike in
        // both modes.
        if (isCaptured || (isOutput && mode_ == Mode::pipes)) {
          outputBuffer_.append(bytes);
        } else if (isOutput) {
          screen_.feed(bytes);
        } else {
          errors_.append(bytes);
        }
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      // The terminal's master never ends while we hold its other side; a pipe ends at EOF.
      if (count == 0 || (count < 0 && errno != EAGAIN)) {
        (isCaptured ? capturedEnded_ : isOutput ? outputEnded_ : errorsEnded_) = true;
      }
      break;
    }
  }
  return got;
}

bool ClientRun::waitForScreen(const std::function<bool(const TerminalScreen&)>& match,
                              std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so even a timeout of zero gets one look at the screen.
    if (match(screen_)) return true;
    if (Clock::now() >= deadline) return false;
    // The wait is cut into slices of 50 ms because a terminal held open here reports no end when
    // the client exits; only reaped() can tell.
    if (!pump(std::min(deadline, Clock::now() + 50ms)) && reaped()) {
      // The client has gone: what it wrote last is all there is to see.
      while (pump(Clock::now())) {
      }
      return match(screen_);
    }
  }
}

bool ClientRun::waitForRow(const std::string& row, std::chrono::milliseconds timeout) {
  return waitForScreen(
      [&row](const TerminalScreen& screen) {
        const auto rows = screen.rows();
        return std::find(rows.begin(), rows.end(), row) != rows.end();
      },
      timeout);
}

// The returned lines include the one looked for, and whatever follows it stays buffered for the
// next call. On a timeout or the end of output the line is missing, so callers must check for it.
Lines ClientRun::readUntilLine(const std::string& line, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  Lines lines;
  for (;;) {
    const auto feed = outputBuffer_.find('\n');
    if (feed != std::string::npos) {
      lines.push_back(outputBuffer_.substr(0, feed));
      outputBuffer_.erase(0, feed + 1);
      if (lines.back() == line) return lines;
      continue;
    }
    if (outputEnded_ || Clock::now() >= deadline) return lines;
    pump(deadline);
  }
}

Lines ClientRun::readAll(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!outputEnded_ && Clock::now() < deadline) pump(deadline);
  if (!outputEnded_) ADD_FAILURE() << "output did not end in time";
  Lines lines;
  size_t feed = 0;
  while ((feed = outputBuffer_.find('\n')) != std::string::npos) {
    lines.push_back(outputBuffer_.substr(0, feed));
    outputBuffer_.erase(0, feed + 1);
  }
  // A last line without a newline is still returned.
  if (!outputBuffer_.empty()) lines.push_back(outputBuffer_);
  outputBuffer_.clear();
  return lines;
}

bool ClientRun::reaped() {
  // waitpid reports a child only once, so the kept status answers all later calls.
  if (status_) return true;
  int raw = 0;
  if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
  // Uses the shell's numbering: an exit with 3 gives 3, a death by SIGKILL (9) gives 137.
  status_ = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
  return true;
}

int ClientRun::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!reaped()) {
    if (Clock::now() >= deadline) {
      kill(-pid_, SIGKILL);
      int ignored = 0;
      waitpid(pid_, &ignored, 0);
      // Marks the child as collected, so the destructor does not signal a pid that is no longer
      // ours.
      status_ = -1;
      ADD_FAILURE() << "nelo-dictate did not exit in time";
      return -1;
    }
    // Keep the output drained so the client never blocks on a full terminal or pipe.
    if (!pump(std::min(deadline, Clock::now() + 20ms))) usleep(5000);
  }
  // What it wrote last, and on pipes everything up to their end. The terminal never ends while
  // we hold its other side: what is left of it is already there.
  const auto ended = [this] {
    return mode_ == Mode::pipes ? outputEnded_ && errorsEnded_ : capturedEnded_;
  };
  // While a stream is still open each round allows 2 s for more; once all have ended, a single
  // look suffices.
  while (pump(Clock::now() + (ended() ? 0ms : 2s))) {
  }
  return *status_;
}

termios ClientRun::terminalSettings() const {
  termios settings{};
  // Works after the client has exited too, because this side of the terminal is held open here.
  tcgetattr(terminal_, &settings);
  return settings;
}

std::vector<Json> ClientRun::calls(const std::string& call) const {
  std::ifstream file(folder_ + "/journal.jsonl");
  std::vector<Json> entries;
  std::string line;
  while (std::getline(file, line)) {
    // Parsing without exceptions lets a line that is only half written be skipped; the file is
    // read afresh on each call, so a later one finds it whole.
    auto entry = Json::parse(line, nullptr, false);
    if (!entry.is_discarded() && entry.value("call", "") == call) entries.push_back(entry);
  }
  return entries;
}

bool ClientRun::waitForCall(const std::string& call, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (calls(call).empty()) {
    if (Clock::now() >= deadline) return false;
    // Output waits in our buffers meanwhile, so the client never blocks on a full pipe.
    if (!pump(Clock::now() + 20ms)) usleep(5000);
  }
  return true;
}

}  // namespace nelo::test
