#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/display.h"
#include "client/engine_process.h"
#include "client/interrupts.h"
#include "client/key_input.h"

namespace nelo::client {

struct LoopSettings {
  std::vector<std::string> phrases;        // sent with "start" as its contextual strings
  std::optional<double> stopAfterSeconds;  // send "stop" this long after "listening"
};

// Runs one dictation with a started engine, as a host does: "start" once the engine is ready,
// "stop" on Enter (or when the time is up), "cancel" on Escape, Ctrl-C or a signal, and every
// event to the display, until the engine has ended. A cancel before the engine reads commands,
// or after it was already told to stop or cancel, ends the engine at once: it has nothing to
// save, or is not listening. Returns the exit status: 0 after the final text or a cancel, 1
// after an error or when the engine ended without a result.
int runDictation(EngineProcess& engine, const LoopSettings& settings, Display& display,
                 KeyInput& keys, Interrupts& interrupts);

// The "start" command line with its contextual strings.
std::string startCommand(const std::vector<std::string>& phrases);

}  // namespace nelo::client
