#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nelo::test {

// What a command printed on standard output, and how it ended.
struct CommandResult {
  int status = -1;
  std::string output;
};

// Polls until `condition` holds; false when it never does (the bound only catches a hang).
bool eventually(const std::function<bool()>& condition);

// Runs a shell command line; `server`, when given, is the PulseAudio server it talks to.
CommandResult runCommand(const std::string& command,
                         const std::optional<std::string>& server = std::nullopt);

// A PulseAudio daemon of the test's own, for what the shared test server must not see: staged
// device sets, a refusing server, sources that vanish. Stopped and removed on destruction.
class PrivatePulseServer {
 public:
  // anonymous = false makes the daemon refuse clients of other users that lack its cookie.
  explicit PrivatePulseServer(bool anonymous = true);
  PrivatePulseServer(const PrivatePulseServer&) = delete;
  PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;
  ~PrivatePulseServer();

  // The PULSE_SERVER value that reaches it.
  const std::string& server() const { return server_; }
  bool answers() const;
  // Runs pactl against it; fails the test when pactl fails.
  std::string pactl(const std::string& arguments) const;
  // Stops the daemon in its tracks (SIGSTOP), and lets it go on (SIGCONT): a wedged server.
  void freeze();
  void thaw();
  // Kills the daemon outright and starts a fresh one at the same address, with nothing loaded.
  void restart();

 private:
  void start();
  void stop(int signal);

  bool anonymous_;
  std::filesystem::path dir_;
  std::string server_;
  pid_t pid_ = -1;
};

// Runs `body`, failing the test (and ending the process, as a hung thread cannot be taken
// back) when it has not returned within a bound far beyond any normal run.
void failOnHang(const std::function<void()>& body);

// Points libpulse (through PULSE_SERVER) at another server for the scope. Set and restored
// while no client of ours runs, as setenv requires.
class ScopedPulseServer {
 public:
  explicit ScopedPulseServer(const std::string& server);
  ScopedPulseServer(const ScopedPulseServer&) = delete;
  ScopedPulseServer& operator=(const ScopedPulseServer&) = delete;
  ~ScopedPulseServer();

 private:
  std::optional<std::string> previous_;
};

// Collects what the process writes to file descriptor 2 while it lives.
class StderrCapture {
 public:
  StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  ~StderrCapture();
  // Ends the capture (once) and returns everything written.
  std::string text();

 private:
  int saved_ = -1;
  std::filesystem::path file_;
  std::optional<std::string> text_;
};

// Tests against the shared test server that the test command starts
// (scripts/pulse-test-server.sh) and names in PULSE_SERVER. Without it they fail: a test that
// skipped would hide that the Linux platform went untested.
class PulseServerTest : public testing::Test {
 protected:
  void SetUp() override;

  const std::string& server() const { return server_; }
  std::string pactl(const std::string& arguments) const;
  // The server's index of a source, from pactl.
  uint32_t sourceIndex(const std::string& name) const;
  // Source names in the server's order, from pactl.
  std::vector<std::string> sourceNames() const;

 private:
  std::string server_;
};

// Source names in the server's order, as pactl lists them on `server`.
std::vector<std::string> sourceNamesOn(const std::string& server);
uint32_t sourceIndexOn(const std::string& server, const std::string& name);

}  // namespace nelo::test
