#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nelo::client {

// The languages a probe's "availability" report lists as installed, as printable tags; the
// strings only, in the report's order.
std::vector<std::string> installedLanguages(const nlohmann::json& availability);

// Runs the engine's probe and writes its installed languages to `output`, one a line, or "no
// languages installed". Returns the exit status: 0 with the list, 1 when the engine gave no
// report.
int listLanguages(const std::string& enginePath, int output);

}  // namespace nelo::client
