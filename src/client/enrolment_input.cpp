#include "client/enrolment_input.h"

namespace nelo::client {

std::vector<EnrolKey> decodeEnrolKeys(std::string_view bytes) {
  std::vector<EnrolKey> keys;
  for (size_t i = 0; i < bytes.size(); ++i) {
    switch (bytes[i]) {
      case '\r':
      case '\n':
        keys.push_back(EnrolKey::next);
        break;
      case 'r':
      case 'R':
        keys.push_back(EnrolKey::redo);
        break;
      case 'f':
      case 'F':
        keys.push_back(EnrolKey::finish);
        break;
      case 'q':
      case 'Q':
      case 0x03:  // Ctrl-C
        keys.push_back(EnrolKey::quit);
        break;
      case 0x1b:
        // A key's escape sequence arrives in one read: an Escape with nothing after it is the
        // Escape key; with something after it, the rest of the read is that sequence.
        if (i + 1 == bytes.size()) keys.push_back(EnrolKey::quit);
        return keys;
      default:
        break;
    }
  }
  return keys;
}

EnrolKey enrolKeyOfLine(const std::string& line) {
  if (line == "redo") return EnrolKey::redo;
  if (line == "finish") return EnrolKey::finish;
  if (line == "quit") return EnrolKey::quit;
  return EnrolKey::next;
}

std::vector<EnrolKey> EnrolInput::read() {
  const std::string bytes = input_.read();
  if (input_.terminal()) return decodeEnrolKeys(bytes);
  std::vector<EnrolKey> keys;
  for (char byte : bytes) {
    if (byte != '\n') {
      pending_ += byte;
      continue;
    }
    keys.push_back(enrolKeyOfLine(pending_));
    pending_.clear();
  }
  return keys;
}

}  // namespace nelo::client
