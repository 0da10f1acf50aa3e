#pragma once

#include <nlohmann/json.hpp>

namespace nelo::test {

// A dictation the client tests share: en-US installed (or, with `download`, installed in steps
// of 25%, 50% and 100%), a microphone playing a loud tone so the meter moves, "go" and then
// "go forward" while listening, and "go forward ten meters" once finishing is asked for.
// `transcriber` fields are merged over the scenario's own.
nlohmann::json dictationScenario(bool download = false,
                                 const nlohmann::json& transcriber = nlohmann::json::object());

// The same, with "go" and "go forward" 400 and 550 ms after the analyzer starts rather than 100
// and 250, for a test that expects "listening" before any partial: the analyzer starts before
// capture does, and a sanitizer build on a loaded machine can take over 100 ms between them.
// For a test whose host stops at "go forward".
nlohmann::json dictationScenarioListeningFirst(bool download = false);

}  // namespace nelo::test
