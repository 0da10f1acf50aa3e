#pragma once

#include "platform/platform.h"
#include "protocol/event_channel.h"

namespace nelo {

// The "availability" report of what this machine offers for dictation. Only reads: asks for no
// permission, starts no capture and loads no model.
Event runProbe(Platform& platform);

}  // namespace nelo
