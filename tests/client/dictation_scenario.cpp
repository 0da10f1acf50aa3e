/*
 * Builds the simulator scenario from a fixed dictation, adding the download steps first and the
 * caller's fields last, so the caller's win.
 */
#include "client/dictation_scenario.h"

#include "support/sim_run.h"

namespace nelo::test {

Json dictationScenario(bool download, const Json& transcriber) {
  Json section = {
      {"supported", {{"en-US", "en-US"}}},
      {"results",
       {{{"after", "start"}, {"ms", 100}, {"text", "go"}},
        {{"after", "start"}, {"ms", 250}, {"text", "go forward"}},
        {{"after", "finalize"}, {"ms", 20}, {"text", "go forward ten meters"}, {"final", true}}}},
      // Well after the last result, however slowly a sanitizer build delivers it.
      {"endMs", 300},
  };
  if (download) {
    section["assetStatus"] = "supported";
    section["installationRequest"] = {{"progress", {0.25, 0.5, 1.0}}, {"stepMs", 100}};
  }
  // Fields are replaced whole: passing "results" discards the three above instead of adding to
  // them.
  for (const auto& [key, value] : transcriber.items()) section[key] = value;
  return scenarioWith(
      {{"audio", {{"segments", {{{"tone", {{"hz", 440}, {"amplitude", 0.5}}}, {"seconds", 60}}}}}},
       {"transcriber", section}});
}

Json dictationScenarioListeningFirst(bool download) {
  Json scenario = dictationScenario(download);
  auto& results = scenario["transcriber"]["results"];
  // Both delays are overwritten by position, so the two partials must stay first in the list.
  results[0]["ms"] = 400;
  results[1]["ms"] = 550;
  return scenario;
}

}  // namespace nelo::test
