#pragma once

#include "base/mutex.h"

namespace nelo {

// Held for every write to standard output, so each event is one whole line. The event channel's
// own: nothing above the protocol takes it; its tests hold it to play a line being written.
extern Mutex outputLock;

}  // namespace nelo
