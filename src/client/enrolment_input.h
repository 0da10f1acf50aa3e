#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/raw_input.h"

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
  explicit EnrolInput(int fd) : input_(fd) {}

  int fd() const { return input_.fd(); }
  bool terminal() const { return input_.terminal(); }
  // Reads what is waiting (call it when fd() is readable).
  std::vector<EnrolKey> read();
  bool ended() const { return input_.ended(); }

 private:
  RawInput input_;
  std::string pending_;  // a line not yet ended
};

}  // namespace nelo::client
