/*
 * Tries /dev/tty first, close-on-exec so that programs run later do not inherit it, then standard
 * error.
 */
#include "client/view_terminal.h"

#include <fcntl.h>
#include <unistd.h>

namespace nelo::client {

int openViewTerminal() {
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal >= 0) return terminal;
  if (isatty(STDERR_FILENO)) return STDERR_FILENO;
  return -1;
}

}  // namespace nelo::client
