#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nelo::host {

// What the engine's --probe gave. The engine's own standard error is passed on whole: only the
// host knows where its user reads such lines.
struct ProbeOutcome {
  std::optional<nlohmann::json> report;  // the "availability" report
  std::string failure;                   // without a report, why, in words
  std::string errors;                    // what the engine wrote on its standard error
};

// Runs `enginePath --probe` and waits for it to end.
ProbeOutcome runProbe(const std::string& enginePath);

// The languages an "availability" report lists as installed: the strings only, in its order,
// as the engine wrote them (a host makes them safe for its display).
std::vector<std::string> installedLocales(const nlohmann::json& availability);

}  // namespace nelo::host
