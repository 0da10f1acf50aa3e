#pragma once

#include <nlohmann/json.hpp>

namespace nelo::test {

// A dictation the client tests share: en-US installed (or, with `download`, installed in steps
// of 25%, 50% and 100%), a microphone playing a loud tone so the meter moves, "go" and then
// "go forward" while listening, and "go forward ten meters" once finishing is asked for.
// `transcriber` fields are merged over the scenario's own.
nlohmann::json dictationScenario(bool download = false,
                                 const nlohmann::json& transcriber = nlohmann::json::object());

}  // namespace nelo::test
