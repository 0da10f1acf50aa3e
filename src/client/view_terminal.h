#pragma once

namespace nelo::client {

// The terminal of the person running us, when standard output goes elsewhere: our controlling
// terminal (/dev/tty), or standard error when that is a terminal. -1 when there is none (a
// cron job, a service, a test without a terminal). The descriptor is ours to keep.
int openViewTerminal();

}  // namespace nelo::client
