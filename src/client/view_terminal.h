#pragma once

#include <cstddef>

namespace nelo::client {

// A terminal's size in character cells.
struct ScreenSize {
  size_t columns = 80;
  size_t rows = 24;
};

// The size of the terminal at `fd`; 80 by 24 when it does not say.
ScreenSize screenSizeOf(int fd);

// The terminal of the person running us, when standard output goes elsewhere: our controlling
// terminal (/dev/tty), or standard error when that is a terminal. -1 when there is none (a
// cron job, a service, a test without a terminal). The descriptor is ours to keep.
int openViewTerminal();

}  // namespace nelo::client
