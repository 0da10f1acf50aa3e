#pragma once

#include <string_view>
#include <vector>

#include "client/raw_input.h"

namespace nelo::client {

enum class Key { stop, cancel };

// The keys in bytes read from a terminal in raw mode: Enter (carriage return or line feed)
// stops; Ctrl-C and a lone Escape cancel. Escape sequences (arrow and function keys, which
// start with Escape) and every other byte mean nothing.
std::vector<Key> decodeKeys(std::string_view bytes);

// What the person (or the script) at nelo-dictate's standard input asks for. On a terminal, the
// terminal is put in raw mode (no echo, no line editing, Ctrl-C as a byte rather than a signal)
// until this object goes. On a pipe, a file or a socket (the line mode of scripts) each line is a
// request to stop, and so is the input's end. Anything else (/dev/null, as a desktop starts
// programs) asks for nothing and is not read.
class KeyInput {
 public:
  enum class Mode { keys, lines, none };
  explicit KeyInput(int fd);

  int fd() const { return input_.fd(); }
  Mode mode() const { return mode_; }
  // Whether there is anything to read: not in Mode::none, nor after the end.
  bool open() const { return mode_ != Mode::none && !input_.ended(); }
  // Reads what is waiting (call it when fd() is readable); in the line mode the end of the
  // input is a stop too.
  std::vector<Key> read();

 private:
  RawInput input_;
  Mode mode_;
};

}  // namespace nelo::client
