#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/sim/scenario.h"

namespace nelo::sim {

// The simulator's platform playing `scenario`, with its calls recorded in `journal`. makePlatform()
// gives the one that nelo-speech-sim runs (the scenario and the journal the environment names); a
// test that drives the dictation logic in its own process makes its own.
std::unique_ptr<Platform> makeSimPlatform(Scenario scenario, std::shared_ptr<Journal> journal);

}  // namespace nelo::sim
