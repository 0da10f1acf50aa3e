#pragma once

#include <string>
#include <vector>

#include "support/host_process.h"

namespace nelo::test {

using Lines = std::vector<std::string>;

// An event as one short readable line: "ready", "state preparing", "state downloading 0.5",
// "partial some text", "final some text", "error code: message"; other events as their JSON.
std::string describe(const Json& event);

// The events as lines, "level" events left out (their timing is the meter's business).
Lines describeAll(const std::vector<Json>& events);

// The "level" events among them.
std::vector<Json> levels(const std::vector<Json>& events);

}  // namespace nelo::test
