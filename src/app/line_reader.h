#pragma once

#include <optional>
#include <string>

namespace nelo {

// Reads lines from a file descriptor, blocking until each is complete. A trailing "\n" or
// "\r\n" is removed (a lone "\r" stays); a last line without a terminator is still a line; lines
// may be of any length. Invalid UTF-8 is replaced by U+FFFD.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line, or none at end of input or on a read error.
  std::optional<std::string> readLine();

 private:
  // Makes room for one more read; false at end of input or on a read error.
  bool fill();

  int fd_;
  std::string buffer_;
  size_t start_ = 0;    // where the unread bytes of buffer_ begin
  size_t scanned_ = 0;  // bytes from start_ already searched for a line feed
  bool ended_ = false;
};

}  // namespace nelo
