#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace nelo {

// The longest command line read, in bytes before its line feed: room for phrase lists of many
// megabytes, while a line never costs more than a few times this much memory.
inline constexpr size_t kLongestLine = 16 * 1024 * 1024;

// Reads lines from a file descriptor, blocking until each is complete; on a non-blocking
// descriptor it waits for bytes, and only a real end of input ends it. A trailing "\n" or "\r\n"
// is removed (a lone "\r" stays); a last line without a terminator is still a line.
// A line longer than `longestLine` is skipped whole: its bytes are dropped as they arrive, up to
// the next line feed, and never held together. Invalid UTF-8 is replaced by U+FFFD.
class LineReader {
 public:
  explicit LineReader(int fd, size_t longestLine = kLongestLine)
      : fd_(fd), longestLine_(longestLine) {}

  // The next line, or none at end of input or on a read error.
  std::optional<std::string> readLine();

 private:
  // Makes room for one more read; false at end of input or on a read error.
  bool fill();
  // Waits until a non-blocking descriptor has bytes or its end to read; false when it cannot.
  bool awaitInput();

  int fd_;
  size_t longestLine_;
  std::string buffer_;
  size_t start_ = 0;    // where the unread bytes of buffer_ begin
  size_t scanned_ = 0;  // bytes from start_ already searched for a line feed
  bool ended_ = false;
  bool skipping_ = false;  // dropping the rest of a line that grew too long
};

}  // namespace nelo
