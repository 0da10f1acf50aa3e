#pragma once

#include <termios.h>

#include <optional>
#include <string>

namespace nelo::client {

// Standard input as the person at nelo-dictate types it. On a terminal, the terminal is put in
// raw mode (keys one at a time and unechoed, Ctrl-C as a byte rather than a signal, Ctrl-S not
// freezing output) until this object goes; on anything else the bytes come as they are.
class RawInput {
 public:
  explicit RawInput(int fd);
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;
  // Puts the terminal back as it was.
  ~RawInput();

  int fd() const { return fd_; }
  bool terminal() const { return saved_.has_value(); }
  // The bytes waiting (call it when fd() is readable); none when the read was interrupted or the
  // input has ended.
  std::string read();
  // The input has ended; nothing more will come.
  bool ended() const { return ended_; }

 private:
  int fd_;
  std::optional<termios> saved_;  // the terminal's settings, when we changed them
  bool ended_ = false;
};

}  // namespace nelo::client
