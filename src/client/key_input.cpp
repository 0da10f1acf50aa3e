#include "client/key_input.h"

#include <sys/stat.h>

#include <algorithm>

namespace nelo::client {

namespace {

constexpr char kCtrlC = 0x03;
constexpr char kEscape = 0x1b;

// The length of the escape sequence at the start of `bytes` (which begins with Escape), or 0
// when the Escape stands alone. A key's sequence arrives in one read, so a lone Escape is one
// that nothing that could continue a sequence follows.
size_t escapeSequenceLength(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  if (bytes[1] == 'O') return std::min<size_t>(3, bytes.size());  // SS3: one final byte
  if (bytes[1] != '[') return 0;
  // CSI: parameter and intermediate bytes, then one final byte from '@' to '~'.
  for (size_t i = 2; i < bytes.size(); ++i) {
    if (bytes[i] >= '@' && bytes[i] <= '~') return i + 1;
  }
  return bytes.size();
}

}  // namespace

std::vector<Key> decodeKeys(std::string_view bytes) {
  std::vector<Key> keys;
  while (!bytes.empty()) {
    const char byte = bytes.front();
    size_t used = 1;
    if (byte == '\r' || byte == '\n') {
      keys.push_back(Key::stop);
    } else if (byte == kCtrlC) {
      keys.push_back(Key::cancel);
    } else if (byte == kEscape) {
      used = escapeSequenceLength(bytes);
      if (used == 0) {
        keys.push_back(Key::cancel);
        used = 1;
      }
    }
    bytes.remove_prefix(used);
  }
  return keys;
}

namespace {

KeyInput::Mode modeOf(const RawInput& input) {
  if (input.terminal()) return KeyInput::Mode::keys;
  struct stat status {};
  if (::fstat(input.fd(), &status) != 0) return KeyInput::Mode::none;
  const bool lines =
      S_ISFIFO(status.st_mode) || S_ISREG(status.st_mode) || S_ISSOCK(status.st_mode);
  return lines ? KeyInput::Mode::lines : KeyInput::Mode::none;
}

}  // namespace

KeyInput::KeyInput(int fd) : input_(fd), mode_(modeOf(input_)) {}

std::vector<Key> KeyInput::read() {
  if (mode_ == Mode::none) return {};
  const std::string bytes = input_.read();
  if (mode_ == Mode::keys) return decodeKeys(bytes);
  std::vector<Key> keys;
  for (char byte : bytes) {
    if (byte == '\n') keys.push_back(Key::stop);
  }
  if (input_.ended()) keys.push_back(Key::stop);
  return keys;
}

}  // namespace nelo::client
