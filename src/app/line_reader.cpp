#include "app/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "protocol/utf8.h"

namespace nelo {

std::optional<std::string> LineReader::readLine() {
  for (;;) {
    const char* unread = buffer_.data() + start_;
    const size_t available = buffer_.size() - start_;
    if (const void* found = std::memchr(unread + scanned_, '\n', available - scanned_)) {
      size_t length = size_t(static_cast<const char*>(found) - unread);
      const size_t consumed = length + 1;
      start_ += consumed;
      scanned_ = 0;
      // A line may exceed the limit and still be complete in the buffer, so its length is checked
      // here as well. When skipping, this line feed ends the skipped line and reading resumes
      // after it.
      if (skipping_ || length > longestLine_) {
        skipping_ = false;
        continue;
      }
      if (length > 0 && unread[length - 1] == '\r') --length;
      return repairUtf8(std::string_view(unread, length));
    }
    scanned_ = available;
    if (available > longestLine_) skipping_ = true;
    if (skipping_) {  // what is unread belongs to the line being skipped: the next fill drops it
      start_ = buffer_.size();
      scanned_ = 0;
    }
    if (ended_ || !fill()) {
      ended_ = true;
      if (skipping_ || buffer_.size() == start_) return std::nullopt;
      std::string line = repairUtf8(std::string_view(buffer_).substr(start_));
      buffer_.clear();
      start_ = scanned_ = 0;
      return line;
    }
  }
}

bool LineReader::fill() {
  constexpr size_t kChunk = 64 * 1024;
  // Drop the lines already handed out before the buffer grows.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  const size_t old = buffer_.size();
  buffer_.resize(old + kChunk);
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data() + old, kChunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && awaitInput()) continue;
    buffer_.resize(old + size_t(got > 0 ? got : 0));
    return got > 0;
  }
}

bool LineReader::awaitInput() {
  // A parent may hand over a pipe it made non-blocking: "no bytes yet" is not the end of input.
  // poll reports a closed pipe as readable, so the read after it sees the end.
  pollfd in{fd_, POLLIN, 0};
  for (;;) {
    if (::poll(&in, 1, -1) >= 0) return (in.revents & POLLNVAL) == 0;
    if (errno != EINTR) return false;
  }
}

}  // namespace nelo
