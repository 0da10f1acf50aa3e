#pragma once

#include <optional>
#include <string>

#include "platform/sim/scenario.h"

namespace nelo::sim {

// The first thing wrong with a scenario document (an unknown key, a value of the wrong type or
// out of range), or none. A document that passes is safe to run: every value the simulator reads
// has the type and range it expects.
std::optional<std::string> checkScenario(const Json& document);

}  // namespace nelo::sim
