/*
 * Switches a terminal to unechoed, byte-at-a-time input for an object's lifetime; an interrupted
 * read gives no bytes, while end of input or another failure marks the input as ended.
 */
#include "client/raw_input.h"

#include <unistd.h>

#include <cerrno>

namespace nelo::client {

RawInput::RawInput(int fd) : fd_(fd) {
  termios settings{};
  if (!isatty(fd) || tcgetattr(fd, &settings) != 0) return;
  saved_ = settings;
  settings.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
  settings.c_iflag &= ~tcflag_t(IXON);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  // With the change refused there is nothing to restore, so the destructor leaves the terminal
  // alone.
  if (tcsetattr(fd, TCSANOW, &settings) != 0) saved_.reset();
}

RawInput::~RawInput() {
  if (saved_) tcsetattr(fd_, TCSANOW, &*saved_);
}

std::string RawInput::read() {
  char buffer[256];
  const ssize_t got = ::read(fd_, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return {};
  if (got <= 0) {
    ended_ = true;
    return {};
  }
  return std::string(buffer, size_t(got));
}

}  // namespace nelo::client
