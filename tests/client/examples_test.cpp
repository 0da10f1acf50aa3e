// The host examples of the README, each run as a host developer would run it, on the simulator.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "client/dictation_scenario.h"
#include "support/event_lines.h"
#include "support/host_process.h"

namespace nelo::test {
namespace {

// A scenario file and the simulator's journal in a temporary folder.
class ScenarioFolder {
 public:
  explicit ScenarioFolder(const Json& scenario) {
    // mkdtemp writes the name it chose over the six X characters, so the pattern has to be a
    // writable string of its own. A fresh folder for each object keeps one run's journal out of
    // the next.
    std::string pattern = (std::filesystem::temp_directory_path() / "nelo-example-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a process can look for it.
    std::ofstream(path_ + "/scenario.json") << scenario.dump(2);
  }
  ~ScenarioFolder() {
    // With an error code remove_all reports a failure here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::map<std::string, std::string> environment() const {
    return {{"NELO_SIM_SCENARIO", path_ + "/scenario.json"},
            {"NELO_SIM_JOURNAL", path_ + "/journal.jsonl"}};
  }
  // Reads the journal anew at each call, in the order of its lines. A missing journal gives an
  // empty list.
  std::vector<Json> calls(const std::string& call) const {
    std::ifstream file(path_ + "/journal.jsonl");
    std::vector<Json> found;
    std::string line;
    while (std::getline(file, line)) {
      // With exceptions off, a line that is not JSON comes back as discarded and is skipped.
      const auto entry = Json::parse(line, nullptr, false);
      if (!entry.is_discarded() && entry.value("call", "") == call) found.push_back(entry);
    }
    return found;
  }

 private:
  std::string path_;
};

struct Example {
  const char* interpreter;
  const char* script;  // in the source tree
};
const std::vector<Example> kExamples = {
    {"/usr/bin/node", "examples/node/dictate.js"},
    {"/usr/bin/python3", "examples/python/dictate.py"},
};

// The example on the simulator, as `interpreter script path/to/engine`.
std::unique_ptr<HostProcess> runExample(const Example& example, const ScenarioFolder& folder) {
  // Only paths go into the environment, so the folder must outlive the process: callers declare it
  // first, and it is then destroyed last.
  return std::make_unique<HostProcess>(
      example.interpreter,
      HostProcess::Options{
          .args = {std::string(NELO_SOURCE_DIR) + "/" + example.script, NELO_SIM_EXECUTABLE},
          .env = folder.environment()});
}

TEST(HostExamples, DictateOnTheSimulator) {
  for (const auto& example : kExamples) {
    SCOPED_TRACE(example.script);
    ScenarioFolder folder(dictationScenarioListeningFirst(/*download=*/true));
    auto process = runExample(example, folder);
    auto& host = *process;
    std::vector<Json> events;
    while (auto event = host.readEvent()) {
      events.push_back(*event);
      // Enter goes out only after this partial result, which fixes the place of "state finalizing"
      // in the list expected below.
      if (describe(*event) == "partial go forward") host.writeLine("");  // Enter
    }
    EXPECT_TRUE(levels(events).empty()) << "the examples leave the level events out";
    EXPECT_EQ(describeAll(events),
              (Lines{"ready", "state preparing", "state downloading 0", "state downloading 0.25",
                     "state downloading 0.5", "state downloading 1.0", "state listening",
                     "partial go", "partial go forward", "state finalizing",
                     "partial go forward ten meters", "final go forward ten meters"}));
    EXPECT_EQ(host.waitForExit(), 0);
    const auto contexts = folder.calls("setContext");
    // Fatal, because the next line indexes the first element.
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(contexts[0]["contextualStrings"], Json({{"general", {"Nelo"}}}));
  }
}

TEST(HostExamples, PrintTheErrorAndExitWithItsStatus) {
  Json scenario = dictationScenario();
  // The default device goes along with the list, so that the scenario names no device at all.
  scenario["devices"] = Json::array();
  scenario["defaultDevice"] = nullptr;
  for (const auto& example : kExamples) {
    SCOPED_TRACE(example.script);
    ScenarioFolder folder(scenario);
    auto process = runExample(example, folder);
    auto& host = *process;
    EXPECT_EQ(describeAll(host.readAll()),
              (Lines{"ready", "state preparing",
                     "error engine_failed: could not start: no input device"}));
    EXPECT_EQ(host.waitForExit(), 1);
  }
}

TEST(HostExamples, SayInOneLineThatTheEngineIsMissing) {
  for (const auto& example : kExamples) {
    SCOPED_TRACE(example.script);
    // Standard error is allowed here because the message under test is written there.
    HostProcess host(
        example.interpreter,
        {.args = {std::string(NELO_SOURCE_DIR) + "/" + example.script, "/nonexistent/nelo-speech"},
         .allowStandardError = true});
    EXPECT_EQ(host.readAll(), std::vector<Json>{});
    EXPECT_EQ(host.waitForExit(), 1);
    const std::string errors = host.standardError();
    // Only the start is compared: the reason after the colon may be worded differently by each
    // interpreter.
    EXPECT_TRUE(errors.starts_with("cannot start /nonexistent/nelo-speech: ")) << errors;
    // A stack trace would add line feeds, so counting exactly one rules it out.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
}

TEST(HostExamples, SayInOneLineThatTheyWereInterrupted) {
  for (const auto& example : kExamples) {
    SCOPED_TRACE(example.script);
    ScenarioFolder folder(dictationScenario());
    HostProcess host(
        example.interpreter,
        {.args = {std::string(NELO_SOURCE_DIR) + "/" + example.script, NELO_SIM_EXECUTABLE},
         .env = folder.environment(),
         .allowStandardError = true});
    // The signal must wait for this event: sent earlier, it could reach an interpreter that is
    // still starting the script.
    ASSERT_TRUE(host.readUntil(isEvent("state", "listening"))) << "never listening";
    // A single process gets the signal, not its group, so the host itself has to react.
    kill(host.pid(), SIGINT);
    // Any failure status will do; the message below is what must match exactly.
    EXPECT_NE(host.waitForExit(), 0);
    EXPECT_EQ(host.standardError(), "interrupted\n");
  }
}

}  // namespace
}  // namespace nelo::test
