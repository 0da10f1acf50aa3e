#pragma once

#include "protocol/output_lock.h"

namespace nelo {

// Ends the process at once with `status`, without running static destructors or waiting for
// other threads. Sanitizer builds first run the leak check that an immediate exit would skip,
// coverage builds write the profile. Only with the output lock held, which no one releases: no
// other thread can start a line after the last one, nor be cut off halfway through one (the
// thread-safety analysis checks that every caller holds it).
[[noreturn]] void exitProcess(int status) REQUIRES(outputLock);

}  // namespace nelo
