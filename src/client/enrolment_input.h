#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nelo::client {

// What the speaker asks for while reading a prompt.
enum class EnrolKey {
  next,    // the prompt is read: keep it and go on
  redo,    // read it again
  finish,  // enough prompts: adapt now
  quit,    // give up; nothing changes
};

// Keys on a terminal in raw mode: Enter goes on, "r" redoes, "f" finishes, Escape, Ctrl-C and
// "q" quit. Escape sequences and every other byte mean nothing.
std::vector<EnrolKey> decodeEnrolKeys(std::string_view bytes);
// A line from a script: empty goes on, "redo", "finish" and "quit" as they say; anything else
// goes on too.
EnrolKey enrolKeyOfLine(const std::string& line);

// The speaker's requests on nelo-dictate's standard input: keys on a terminal (put in raw mode
// until this object goes), lines otherwise.
class EnrolInput {
 public:
  explicit EnrolInput(int fd);
  EnrolInput(const EnrolInput&) = delete;
  EnrolInput& operator=(const EnrolInput&) = delete;
  ~EnrolInput();

  int fd() const { return fd_; }
  bool terminal() const { return saved_.has_value(); }
  // Reads what is waiting (call it when fd() is readable).
  std::vector<EnrolKey> read();
  bool ended() const { return ended_; }

 private:
  int fd_;
  std::optional<termios> saved_;
  std::string pending_;  // a line not yet ended
  bool ended_ = false;
};

}  // namespace nelo::client
