#pragma once

#include <optional>
#include <string>

#include "platform/sim/scenario.h"

namespace nelo::sim {

// The first thing wrong with a scenario document (an unknown key, a value of the wrong type or
// out of range, a result anchored on a moment that never comes or due after the results have
// ended), or none. A document that passes is safe to run: every value the simulator reads has the
// type and range it expects, and every timeline entry can be played as written.
std::optional<std::string> checkScenario(const Json& document);

}  // namespace nelo::sim
