#pragma once

#include <sys/types.h>

#include <string>
#include <variant>
#include <vector>

namespace nelo::host {

// The engine running as our child, as any host runs it: commands go to its standard input,
// events come from its standard output, and its standard error is ours to read. It runs in a
// process group of its own, so a Ctrl-C at the terminal reaches only us; we decide what the
// engine hears of it.
class EngineProcess {
 public:
  // Starts `path` with `args`; the reason when it cannot be started.
  static std::variant<EngineProcess, std::string> start(const std::string& path,
                                                        const std::vector<std::string>& args);

  EngineProcess(EngineProcess&& other) noexcept;
  EngineProcess& operator=(EngineProcess&&) = delete;
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;
  // Kills and reaps the engine if it is still running.
  ~EngineProcess();

  // Writes one command line. A failed write means the engine has ended, which its output tells.
  void send(const std::string& line);
  // Ends the engine's input; from then on nothing more can be sent.
  void closeInput();
  bool inputOpen() const { return input_ >= 0; }

  // Non-blocking descriptors for the engine's standard output and error.
  int output() const { return output_; }
  int errors() const { return errors_; }

  // Ends the engine at once, without waiting for it.
  void kill();
  // Waits for the engine to end; its exit status, or 128 plus the signal that ended it.
  int wait();

 private:
  EngineProcess(pid_t pid, int input, int output, int errors)
      : pid_(pid), input_(input), output_(output), errors_(errors) {}

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  bool reaped_ = false;
  int status_ = 0;  // once reaped
};

}  // namespace nelo::host
