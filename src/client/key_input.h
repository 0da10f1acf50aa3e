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

// What the person at nelo-dictate's standard input asks for. On a terminal, the terminal is put
// in raw mode (no echo, no line editing, Ctrl-C as a byte rather than a signal) until this
// object goes; on anything else each line is a request to stop.
class KeyInput {
 public:
  explicit KeyInput(int fd) : input_(fd) {}

  int fd() const { return input_.fd(); }
  // Reads what is waiting (call it when fd() is readable).
  std::vector<Key> read();
  // The input has ended; nothing more will come.
  bool ended() const { return input_.ended(); }

 private:
  RawInput input_;
};

}  // namespace nelo::client
