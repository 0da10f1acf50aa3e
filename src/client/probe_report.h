#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace nelo::client {

// Runs the engine's --probe and returns its "availability" report; none when the engine could
// not be started or gave none, after saying why on standard error (with the engine's own
// standard error).
std::optional<nlohmann::json> probeReport(const std::string& enginePath);

}  // namespace nelo::client
