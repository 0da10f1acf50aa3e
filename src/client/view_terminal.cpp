/*
 * Finds a terminal to draw on apart from standard output and measures it; a column or row count of
 * zero falls back to 80 or 24 separately.
 */
#include "client/view_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace nelo::client {

int openViewTerminal() {
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal >= 0) return terminal;
  if (isatty(STDERR_FILENO)) return STDERR_FILENO;
  return -1;
}

ScreenSize screenSizeOf(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
  return {.columns = size.ws_col > 0 ? size.ws_col : size_t(80),
          .rows = size.ws_row > 0 ? size.ws_row : size_t(24)};
}

}  // namespace nelo::client
