/*
 * Writes the scenario into a fresh temporary folder and starts the simulator with the paths of
 * scenario and journal in its environment. The journal is read from disk anew at each query, so it
 * shows what the simulator has written by then.
 */
#include "support/sim_run.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nelo::test {

SimRun::SimRun(const Json& scenario, HostProcess::Options options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "nelo-sim-XXXXXX").string();
  folder_ = mkdtemp(pattern.data());
  std::ofstream(folder_ + "/scenario.json") << scenario.dump(2);
  options.env["NELO_SIM_SCENARIO"] = folder_ + "/scenario.json";
  options.env["NELO_SIM_JOURNAL"] = folder_ + "/journal.jsonl";
  host_ = std::make_unique<HostProcess>(NELO_SIM_EXECUTABLE, std::move(options));
}

SimRun::~SimRun() {
  // The process must go before its folder does: left to the member's own destruction, it would
  // outlive the removal and could still write there.
  host_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<Json> SimRun::journal() const {
  std::ifstream file(folder_ + "/journal.jsonl");
  std::vector<Json> entries;
  std::string line;
  while (std::getline(file, line)) {
    // Parsing without exceptions marks a malformed line as discarded, so a half-written last line
    // is skipped.
    auto entry = Json::parse(line, nullptr, false);
    if (!entry.is_discarded()) entries.push_back(entry);
  }
  return entries;
}

std::vector<Json> SimRun::calls(const std::string& call) const {
  std::vector<Json> matching;
  for (const auto& entry : journal()) {
    if (entry.value("call", "") == call) matching.push_back(entry);
  }
  return matching;
}

Json scenarioWith(const Json& overrides) {
  Json scenario = {
      {"version", 1},
      {"system", {{"osVersion", "26.0.0"}, {"locale", "en_US.UTF-8"}}},
      {"microphone", {{"access", true}}},
      {"devices", Json::array({{{"id", 1}, {"uid", "mic"}, {"name", "Microphone"}}})},
      {"defaultDevice", 1},
      {"audio", {{"segments", Json::array()}}},
      {"transcriber", {{"supported", {{"en-US", "en-US"}}}}},
      {"recognizer", Json::object()},
  };
  // An override replaces its whole section: {"system": {"locale": "de_DE"}} leaves no osVersion.
  for (const auto& [key, value] : overrides.items()) scenario[key] = value;
  return scenario;
}

}  // namespace nelo::test
