/*
 * Passes on the engine's error text whether or not a report came, and adds the reason for failure
 * only when none did.
 */
#include "client/probe_report.h"

#include <unistd.h>

#include "client/terminal_text.h"
#include "host/engine_probe.h"

namespace nelo::client {

std::optional<nlohmann::json> probeReport(const std::string& enginePath) {
  auto outcome = host::runProbe(enginePath);
  if (!outcome.errors.empty()) writeAll(STDERR_FILENO, outcome.errors);
  if (!outcome.report) writeAll(STDERR_FILENO, "nelo-dictate: " + outcome.failure + "\n");
  return std::move(outcome.report);
}

}  // namespace nelo::client
