#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nelo::test {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// How long a wait for the engine lasts before it counts as a hang. Generous: the simulator's
// tests run niced beside the real dictations, and a loaded sanitizer run has been seen taking
// over ten seconds to reach a step that takes a fraction of one when idle. A passing wait
// returns as soon as its line comes, so this costs only the failing ones.
inline constexpr std::chrono::seconds kHangGuard{60};

// Runs an engine executable as a host does: its standard input, output and error on pipes.
// Every wait has a deadline, so a hung engine fails the test instead of hanging it. Unless
// told otherwise, any byte on standard error fails the test when the process is reaped (this
// also catches sanitizer reports, which an immediate exit would hide behind status 0).
class HostProcess {
 public:
  struct Options {
    std::vector<std::string> args = {};           // after the program path
    std::optional<std::string> argv0 = {};        // the program path as the engine sees it
    std::map<std::string, std::string> env = {};  // set on top of the test's environment
    std::vector<std::string> unsetEnv = {};       // removed from it
    bool allowStandardError = false;
    // The capacity of the engine's standard output pipe (F_SETPIPE_SZ); the system's otherwise.
    std::optional<int> outputPipeSize = {};
    // Makes the engine's standard output non-blocking, as a host that shares the pipe's file
    // description and sets O_NONBLOCK on it does (Node.js, some terminals).
    bool nonBlockingOutput = false;
    // The same for the engine's standard input, as a parent that set O_NONBLOCK on the pipe
    // before handing it over does.
    bool nonBlockingInput = false;
    // The most bytes one read takes; below 64 KiB each wait for output reads once, so a test
    // that pauses between its reads is a host that reads slowly.
    size_t readChunk = 65536;
    // Keeps a way to write into the engine's output pipe until fillOutput() is called, which
    // the test then must call for the output ever to end.
    bool fillableOutput = false;
  };

  HostProcess(const std::string& executable, Options options);
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
  // Kills the process if it is still running.
  ~HostProcess();

  // Writes the text and a line feed to the engine's standard input.
  void writeLine(const std::string& line);
  void writeRaw(const std::string& bytes);
  void closeInput();
  // Closes our end of the engine's standard output, as a host that stops listening does.
  void closeOutput();
  // Fills the engine's output pipe with filler lines until it takes no more, as if the host had
  // not read for a long time; the reads skip them. Needs Options::fillableOutput. Our filler
  // goes in whole writes, so it never cuts the engine's bytes apart: only sits between them.
  void fillOutput();

  // The next line of standard output without its line feed; none at end of output or when the
  // deadline passes (see outputEnded()).
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = kHangGuard);
  // The next line parsed as JSON; none as readLine. A line that is not JSON fails the test.
  std::optional<Json> readEvent(std::chrono::milliseconds timeout = kHangGuard);
  // Reads events until one satisfies `match`, returning it; the events skipped on the way are
  // appended to `skipped` when given. None when output ends or the deadline passes first.
  std::optional<Json> readUntil(const std::function<bool(const Json&)>& match,
                                std::chrono::milliseconds timeout = kHangGuard,
                                std::vector<Json>* skipped = nullptr);
  // Every remaining event until the end of output (the deadline bounds the whole read).
  std::vector<Json> readAll(std::chrono::milliseconds timeout = kHangGuard);
  bool outputEnded() const { return outputEnded_; }

  // The exit status (128 + signal number when killed by a signal); kills the process and
  // returns -1 when it has not ended by the deadline.
  int waitForExit(std::chrono::milliseconds timeout = kHangGuard);
  // All of standard error read so far (complete once the process has been waited for).
  const std::string& standardError() const { return stderr_; }

  pid_t pid() const { return pid_; }

 private:
  // Moves whatever the pipes hold into the buffers; false when nothing arrived by the deadline.
  bool pump(std::chrono::steady_clock::time_point deadline);

  // Takes the filler out of what has been read.
  void removeFiller();

  pid_t pid_ = -1;
  int outputWriter_ = -1;  // our own write end of the engine's output pipe, until filled
  size_t readChunk_ = 65536;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_fd_ = -1;
  std::string stdoutBuffer_;
  std::string stderr_;
  bool outputEnded_ = false;
  bool errorEnded_ = false;
  std::optional<int> status_;
  bool allowStandardError_ = false;
};

// An event of this type (and, for "state", this state).
std::function<bool(const Json&)> isEvent(const std::string& type, const std::string& state = "");

// Matches the event by which each of `matches` has matched one, in whatever order they came:
// for events a loaded machine may swap (a scripted result and "listening"). It remembers what
// it has seen, so it serves one wait.
std::function<bool(const Json&)> seenAll(std::vector<std::function<bool(const Json&)>> matches);

}  // namespace nelo::test
