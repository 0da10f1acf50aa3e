// What is said after "stop" never reaches the transcript, wherever the stop lands: while start
// is still at work (here held up by a slow download or a slow authorisation) or while listening.
// The scripted results stand for speech at the moment they are due.
#include <functional>

#include <gtest/gtest.h>

#include "blackbox/stopping.h"
#include "support/event_lines.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

struct StopMoment {
  const char* what;
  bool legacy;
  Json overrides;
  std::function<bool(const Json&)> stopAfter;
  std::string finalText;
  bool captures;  // whether recognition and the engine ever ran
};

const char* kLate = "said after the stop";

Json analyzerWith(const Json& transcriber) {
  Json section = {{"supported", {{"en-US", "en-US"}}}};
  for (const auto& [key, value] : transcriber.items()) section[key] = value;
  return {{"transcriber", section}};
}

Json legacyWith(const Json& recognizer) {
  return {{"system", {{"osVersion", "15.4.0"}}}, {"recognizer", recognizer}};
}

const std::vector<StopMoment>& stopMoments() {
  // A partial before the stop where the case says so, and a result due well after the stop: the
  // stop follows the partial at once, so only a test process starved for seconds could be late.
  static const Json analyzerResults = {{{"after", "start"}, {"ms", 100}, {"text", "before"}},
                                       {{"after", "start"}, {"ms", 3000}, {"text", kLate}}};
  static const Json legacyResults = {
      {{"after", "task"}, {"ms", 100}, {"text", "before"}},
      {{"after", "task"}, {"ms", 3000}, {"text", kLate}},
      {{"after", "endAudio"}, {"ms", 50}, {"text", "before"}, {"final", true}}};
  static const std::vector<StopMoment> table = {
      {"analyzer, stop during the download", false,
       analyzerWith({{"assetStatus", "supported"},
                     {"installationRequest", {{"progress", {0.5, 1.0}}, {"stepMs", 200}}},
                     {"results", analyzerResults}}),
       isEvent("state", "downloading"), "", false},
      {"analyzer, stop while listening", false, analyzerWith({{"results", analyzerResults}}),
       isEvent("partial"), "before", true},
      {"legacy, stop during the authorisation", true,
       legacyWith({{"authorizationDelayMs", 400}, {"results", legacyResults}}),
       isEvent("state", "preparing"), "", false},
      {"legacy, stop while listening", true, legacyWith({{"results", legacyResults}}),
       isEvent("partial"), "before", true},
  };
  return table;
}

TEST(StopMoment, NothingSaidAfterTheStopReachesTheFinal) {
  for (const auto& c : stopMoments()) {
    SimRun run(scenarioWith(c.overrides));
    auto& host = run.host();
    host.writeLine(R"({"cmd":"start"})");
    ASSERT_TRUE(host.readUntil(c.stopAfter)) << c.what;
    const Ending ending = stopAndReadEnding(host, /*closeInput=*/true);
    ASSERT_FALSE(ending.lines.empty()) << c.what;
    EXPECT_EQ(ending.lines.back(), "final " + c.finalText) << c.what;
    for (const auto& line : ending.lines) {
      EXPECT_EQ(line.find(kLate), std::string::npos) << c.what << ": " << line;
    }
    // Nothing is left that could still be heard, so the stop does not sit out its bound.
    expectWaitedFullBound(ending, /*fullBound=*/false, c.what);
    // A start that the stop overtook neither recognises nor captures: no tap, no engine.
    const char* recognition = c.legacy ? "recognitionTask" : "analyzerStart";
    EXPECT_EQ(run.calls(recognition).size(), c.captures ? 1u : 0u) << c.what;
    EXPECT_EQ(run.calls("installTap").size(), c.captures ? 1u : 0u) << c.what;
    EXPECT_EQ(run.calls("start").size(), c.captures ? 1u : 0u) << c.what;
  }
}

}  // namespace
}  // namespace nelo::test
