#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/command_gate.h"
#include "session/dictation_session.h"
#include "base/locale.h"

namespace nelo {

// Process-wide state, set once on the main thread during start-up, in this order, before any
// thread that reads it starts; only read afterwards.

// Held for every write to standard output, so each event is one whole line.
extern std::mutex outQueue;
// The whole command line; element 0 is the program path.
extern std::vector<std::string> arguments;
// The requested recognition language as a BCP-47 tag.
extern std::string localeTag;
extern Locale locale;
// The requested input device; none means the system default input.
extern std::optional<std::string> deviceUID;
// The process's only session.
extern std::shared_ptr<DictationSession> session;
// Held while one command line is dispatched, so lines are handled one at a time, in order.
extern std::mutex commandQueue;
// Which commands reach the session; used on the reader thread only.
extern CommandGate commandGate;

}  // namespace nelo
