/*
 * Runs an engine as a child process behind three pipes and plays its host, writing lines to its
 * standard input and reading its standard output as one JSON object per line. Reading is driven by
 * the caller: readUntil and readAll go through readEvent and readLine down to pump, which moves
 * what the two output pipes hold into buffers. Standard error is therefore drained while a test
 * waits for events, and waitForExit, which pumps too, judges it once the process has gone. The
 * buffers, end flags and exit status are shared without a lock, so an object belongs to one thread
 * at a time.
 */
#include "support/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace nelo::test {

namespace {

std::vector<std::string> buildEnvironment(const HostProcess::Options& options) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    // Split at the first sign only: "A=b=c" is the name A with the value "b=c".
    const auto equals = text.find('=');
    if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // Removal comes before the additions, so a name that is both unset and set ends up set.
  for (const auto& name : options.unsetEnv) env.erase(name);
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : env) result.push_back(name + "=" + value);
  return result;
}

// The result points into `strings`, which must stay alive and unchanged until the spawn; the null
// ends the list, as argv and envp require.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& text : strings) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A line the engine never writes: it has no such event, and escapes every quotation mark
// inside a string.
const std::string kFiller = "{\"type\":\"filler\"}\n";

}  // namespace

// The chunk's upper bound is the size of pump's buffer. Zero is raised to 1, because a read of no
// bytes returns 0, which pump takes for the end of the output.
HostProcess::HostProcess(const std::string& executable, Options options)
    : readChunk_(std::clamp<size_t>(options.readChunk, 1, 65536)),
      allowStandardError_(options.allowStandardError) {
  // This holds for the whole test process: a write to an engine that has gone then fails with an
  // error instead of killing the tests.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Close-on-exec keeps our ends out of the child: if it inherited the writing end of its own
  // input, closeInput() would never show it an end of file. The copies made by dup2 below lack the
  // flag and survive.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.outputPipeSize && fcntl(out[1], F_SETPIPE_SZ, *options.outputPipeSize) < 0) {
    throw std::runtime_error("cannot size the output pipe");
  }
  // The engine's end only: the pipe's two ends are two file descriptions.
  if (options.nonBlockingOutput) setNonBlocking(out[1]);
  if (options.nonBlockingInput) setNonBlocking(in[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

  std::vector<std::string> argv{options.argv0.value_or(executable)};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  auto env = buildEnvironment(options);
  auto argvPointers = pointers(argv);
  auto envPointers = pointers(env);
  // With the default action for SIGPIPE, which this process ignores, as hosts start their
  // children (Python's subprocess and Node.js restore it): a write to a host that closed its end
  // must not kill the engine.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int spawned = posix_spawn(&pid_, executable.c_str(), &actions, &attributes,
                                  argvPointers.data(), envPointers.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // The output ends for the reader only when no writing end is left, so one kept here holds the
  // end back until fillOutput() closes it.
  if (options.fillableOutput) {
    outputWriter_ = out[1];
  } else {
    close(out[1]);
  }
  close(err[1]);
  stdin_ = in[1];
  stdout_ = out[0];
  stderr_fd_ = err[0];
  if (spawned != 0) throw std::runtime_error("cannot start " + executable);
  setNonBlocking(stdout_);
  setNonBlocking(stderr_fd_);
}

HostProcess::~HostProcess() {
  // Once the status has been collected the system may give the pid to another process, so it must
  // not be signalled again.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  for (int fd : {stdin_, stdout_, stderr_fd_, outputWriter_}) {
    if (fd >= 0) close(fd);
  }
}

void HostProcess::writeLine(const std::string& line) {
  writeRaw(line + "\n");
}

void HostProcess::writeRaw(const std::string& bytes) {
  ASSERT_GE(stdin_, 0) << "standard input already closed";
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(stdin_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return;  // the engine has gone; what it wrote tells the rest
    // An interrupted write may take only part: with 4 of 10 bytes taken, the next one starts at
    // offset 4.
    done += size_t(written);
  }
}

void HostProcess::closeInput() {
  if (stdin_ >= 0) close(stdin_);
  stdin_ = -1;
}

void HostProcess::closeOutput() {
  if (stdout_ >= 0) close(stdout_);
  stdout_ = -1;
  // pump no longer polls the closed descriptor, and readLine can still hand out the complete lines
  // already buffered.
  outputEnded_ = true;
}

void HostProcess::fillOutput() {
  ASSERT_GE(outputWriter_, 0) << "fillOutput() needs Options::fillableOutput, once";
  // A description of our own, so that O_NONBLOCK reaches neither the engine's nor a test's.
  const std::string path = "/proc/self/fd/" + std::to_string(outputWriter_);
  const int filler = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  close(outputWriter_);
  outputWriter_ = -1;
  ASSERT_GE(filler, 0) << "cannot open " << path;
  // A write this short goes into a pipe whole or not at all, so the filling stops at the end of a
  // line, when the next one no longer fits.
  while (write(filler, kFiller.data(), kFiller.size()) == ssize_t(kFiller.size())) {
  }
  close(filler);
}

void HostProcess::removeFiller() {
  // Searched for anywhere, so an engine's line that the filler cut in two is joined again. A
  // filler of which only a part has arrived has no newline yet and waits for its rest.
  for (size_t at; (at = stdoutBuffer_.find(kFiller)) != std::string::npos;) {
    stdoutBuffer_.erase(at, kFiller.size());
  }
}

// One round of waiting and reading. False can mean a timeout, an interrupted poll or that both
// pipes have ended, so callers consult the clock and the flags themselves.
bool HostProcess::pump(std::chrono::steady_clock::time_point deadline) {
  std::vector<pollfd> fds;
  if (!outputEnded_) fds.push_back({stdout_, POLLIN, 0});
  if (!errorEnded_) fds.push_back({stderr_fd_, POLLIN, 0});
  if (fds.empty()) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // A deadline already past becomes 0, a single look; a negative timeout would make poll wait
  // without limit.
  const int ready = poll(fds.data(), fds.size(), int(std::max<int64_t>(left.count(), 0)));
  if (ready <= 0) return false;
  char chunk[65536];
  for (const auto& fd : fds) {
    // A hang-up without data counts as well, since it is the read returning 0 that marks the end.
    if (fd.revents == 0) continue;
    const bool isOut = fd.fd == stdout_;
    const size_t size = isOut ? readChunk_ : sizeof chunk;
    for (;;) {
      const ssize_t got = read(fd.fd, chunk, size);
      if (got > 0) {
        (isOut ? stdoutBuffer_ : stderr_).append(chunk, size_t(got));
        if (isOut && size < sizeof chunk) break;  // a slow reader takes one sip at a time
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got == 0) (isOut ? outputEnded_ : errorEnded_) = true;
      break;
    }
  }
  return true;
}

std::optional<std::string> HostProcess::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    removeFiller();
    const auto newline = stdoutBuffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = stdoutBuffer_.substr(0, newline);
      stdoutBuffer_.erase(0, newline + 1);
      return line;
    }
    // Comes after the search for a newline, so that lines which arrived together with the end are
    // still handed out first.
    if (outputEnded_) {
      if (!stdoutBuffer_.empty()) {
        ADD_FAILURE() << "output ended inside a line: " << stdoutBuffer_;
        stdoutBuffer_.clear();
      }
      return std::nullopt;
    }
    // With a timeout of zero a line already buffered is returned, but nothing new is read.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    pump(deadline);
  }
}

std::optional<Json> HostProcess::readEvent(std::chrono::milliseconds timeout) {
  auto line = readLine(timeout);
  if (!line) return std::nullopt;
  auto event = Json::parse(*line, nullptr, false);
  if (event.is_discarded() || !event.is_object()) {
    ADD_FAILURE() << "not a JSON object: " << *line;
    return std::nullopt;
  }
  return event;
}

std::optional<Json> HostProcess::readUntil(const std::function<bool(const Json&)>& match,
                                           std::chrono::milliseconds timeout,
                                           std::vector<Json>* skipped) {
  // One deadline covers all the events read, so a steady flow of others cannot stretch the wait.
  // Those that do not match are consumed, and only `skipped` keeps them.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    auto event = readEvent(std::max(left, 0ms));
    if (!event) return std::nullopt;
    if (match(*event)) return event;
    if (skipped != nullptr) skipped->push_back(*event);
  }
}

std::vector<Json> HostProcess::readAll(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<Json> events;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    auto event = readEvent(std::max(left, 0ms));
    if (!event) break;
    events.push_back(*event);
  }
  // readEvent also returns nothing on a timeout or a malformed line, so the flag alone tells
  // whether the output ended.
  if (!outputEnded_) ADD_FAILURE() << "output did not end in time";
  return events;
}

int HostProcess::waitForExit(std::chrono::milliseconds timeout) {
  // A child can be collected only once; later calls get the stored status.
  if (status_) return *status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int raw = 0;
  for (;;) {
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &raw, 0);
      status_ = -1;
      ADD_FAILURE() << "engine did not exit in time";
      return -1;
    }
    // Keep the pipes drained so the engine never blocks on a full one while we wait.
    if (!pump(std::min(deadline, std::chrono::steady_clock::now() + 20ms))) {
      // With both pipes ended pump returns at once, and without this pause the loop would spin
      // until the process exits.
      usleep(2000);
    }
  }
  // The last words may still lie in the pipes. Half a second of silence ends the wait, as another
  // holder of a writing end can keep a pipe open.
  while (!(outputEnded_ && errorEnded_) && pump(std::chrono::steady_clock::now() + 500ms)) {
  }
  // An exit code of 3 gives 3; death by SIGKILL, signal 9, gives 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  if (!allowStandardError_ && !stderr_.empty()) {
    ADD_FAILURE() << "unexpected standard error:\n" << stderr_;
  }
  return *status_;
}

std::function<bool(const Json&)> isEvent(const std::string& type, const std::string& state) {
  return [type, state](const Json& event) {
    if (event.value("type", "") != type) return false;
    return state.empty() || event.value("state", "") == state;
  };
}

std::function<bool(const Json&)> seenAll(std::vector<std::function<bool(const Json&)>> matches) {
  // Copies of the returned function share these marks, and they are never cleared, so a new wait
  // needs a new function.
  auto seen = std::make_shared<std::vector<bool>>(matches.size(), false);
  return [matches = std::move(matches), seen](const Json& event) {
    for (size_t i = 0; i < matches.size(); ++i) {
      // The matches may come in any order, and one event can satisfy several.
      if (!(*seen)[i]) (*seen)[i] = matches[i](event);
    }
    return std::ranges::all_of(*seen, std::identity());
  };
}

}  // namespace nelo::test
