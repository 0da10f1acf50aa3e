#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/terminal_screen.h"
#include "support/host_process.h"

namespace nelo::test {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Lines = std::vector<std::string>;

// nelo-dictate driving the simulator on a scenario of the test's own (with the simulator's
// journal, in a temporary folder that goes away with the run): on a pseudo-terminal, as a person
// at a terminal runs it; on one with its standard output on a pipe, as text=$(nelo-dictate)
// runs it; or on pipes without any terminal, as a script or a service does. Either way it runs
// in a process group of its own, as a shell's job does, so a test can signal the group as
// Ctrl-C would. Every wait has a deadline, so a hung client fails the test instead of hanging.
class ClientRun {
 public:
  enum class Mode { terminal, capture, pipes };
  struct Options {
    Mode mode = Mode::terminal;
    std::vector<std::string> args = {};  // after --engine <the simulator>
    unsigned short columns = 80;         // of the terminal
    unsigned short rows = 24;
    std::optional<std::string> scenarioText = {};  // written as is instead of the scenario
    // With Mode::pipes: standard input from /dev/null, as a desktop starts a program, instead of
    // a pipe the test writes to.
    bool inputFromNull = false;
    // Files of the user's configuration folder, $XDG_CONFIG_HOME/nelo-speech, by name
    // ("settings", "phrases"), with their text.
    std::map<std::string, std::string> configFiles = {};
  };

  ClientRun(const Json& scenario, Options options);
  ClientRun(const ClientRun&) = delete;
  ClientRun& operator=(const ClientRun&) = delete;
  // Kills the client if it is still running.
  ~ClientRun();

  // The run's temporary folder: its XDG_RUNTIME_DIR, and XDG_CONFIG_HOME's parent.
  const std::string& folder() const { return folder_; }

  // Keys typed at the terminal, or bytes on standard input.
  void type(std::string_view bytes);
  void closeInput();
  // A signal for the client's whole process group, as the terminal sends Ctrl-C's SIGINT.
  void signalGroup(int signal);

  // Terminal: reads output until the screen satisfies `match`.
  bool waitForScreen(const std::function<bool(const TerminalScreen&)>& match,
                     std::chrono::milliseconds timeout = kHangGuard);
  // Terminal: until some row equals `row`.
  bool waitForRow(const std::string& row, std::chrono::milliseconds timeout = kHangGuard);
  const TerminalScreen& screen() const { return screen_; }
  // Terminal: the terminal takes a new size, as when its window is resized (the screen rewraps
  // what it shows, then the client hears of it).
  void resize(unsigned short columns, unsigned short rows);
  // Capture: standard output so far (all of it once the client has ended).
  const std::string& standardOutput() const { return outputBuffer_; }

  // Pipes: lines of standard output up to and including `line`; all of them until the end of
  // output when it never comes.
  Lines readUntilLine(const std::string& line, std::chrono::milliseconds timeout = kHangGuard);
  // Pipes: every remaining line until the end of output.
  Lines readAll(std::chrono::milliseconds timeout = kHangGuard);
  // Pipes: standard error so far (all of it once the client has ended).
  const std::string& standardError() const { return errors_; }

  // The exit status (128 + signal when killed by one; -1 when it had not ended by the
  // deadline); reads the rest of the output meanwhile.
  int waitForExit(std::chrono::milliseconds timeout = kHangGuard);
  // Terminal: the terminal's settings now.
  termios terminalSettings() const;
  // Terminal: its settings before the client started, which it must leave as it found them.
  const termios& initialTerminalSettings() const { return initialSettings_; }

  // The journal entries of one platform call the simulator received.
  std::vector<Json> calls(const std::string& call) const;
  // Until the simulator has received that call.
  bool waitForCall(const std::string& call, std::chrono::milliseconds timeout = kHangGuard);

 private:
  void startOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       winsize size);
  void startOnPipes(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    bool inputFromNull);
  // Moves what the client wrote into the screen or the buffers; false when nothing came.
  bool pump(std::chrono::steady_clock::time_point deadline);
  bool reaped();

  Mode mode_;
  termios initialSettings_{};
  std::string folder_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  int input_ = -1;   // the terminal's master side, or the write end of standard input
  int output_ = -1;  // the master again, or the read end of standard output
  int errorsFd_ = -1;
  int captured_ = -1;  // capture: the read end of standard output
  int terminal_ = -1;  // the terminal's client side, kept open for its settings
  bool outputEnded_ = false;
  bool errorsEnded_ = false;
  bool capturedEnded_ = true;
  TerminalScreen screen_;
  std::string outputBuffer_;
  std::string errors_;
};

}  // namespace nelo::test
