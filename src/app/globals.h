#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_gate.h"
#include "base/locale.h"
#include "session/dictation_session.h"

namespace nelo {

// Process-wide state, set once on the main thread during start-up, in this order, before any
// thread that reads it starts; only read afterwards.

// The whole command line; element 0 is the program path.
extern std::vector<std::string> arguments;
// The requested recognition language as a BCP-47 tag.
extern std::string localeTag;
extern Locale locale;
// The requested input device; none means the system default input.
extern std::optional<std::string> deviceUID;
// The process's only session.
extern std::shared_ptr<DictationSession> session;
// Which commands reach the session. Lines are dispatched one at a time, in order, because the
// reader thread is the only one that dispatches: nothing else needs to serialise them.
extern CommandGate commandGate;

}  // namespace nelo
