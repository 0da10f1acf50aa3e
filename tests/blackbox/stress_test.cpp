// A host that floods standard input while a dictation runs: malformed, huge, binary and valid
// lines, commands crossing in every order. The engine keeps up, writes only whole lines and ends
// with the outcome of the first "stop" or "cancel".
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "support/event_lines.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

// 100 000 lines; the first command that ends the dictation stands at line `firstEnd`.
std::vector<std::string> flood(const std::string& firstEnd, size_t firstEnd_at) {
  std::mt19937 random(7);
  const std::vector<std::string> valid = {R"({"cmd":"start"})", R"({"cmd":"stop"})",
                                          R"({"cmd":"cancel"})",
                                          R"({"cmd":"start","contextualStrings":["x"]})"};
  std::vector<std::string> lines;
  for (size_t i = 0; i < 100000; ++i) {
    if (i == firstEnd_at) {
      lines.push_back(R"({"cmd":")" + firstEnd + R"("})");
      continue;
    }
    switch (random() % 6) {
      case 0:
        lines.push_back("{\"cmd\":\"st" + std::to_string(random()) + "\"}");
        break;
      case 1: {
        std::string binary(random() % 200, '\0');
        for (auto& c : binary) c = char(random() % 256 == 10 ? 11 : random() % 256);
        lines.push_back(binary);
        break;
      }
      case 2:
        lines.push_back(i % 5000 == 2 ? std::string(1 << 20, '[') : "{\"cmd\":");
        break;
      case 3:
        // Valid commands only after the first ending one, or a second start before it.
        lines.push_back(i > firstEnd_at ? valid[random() % valid.size()] : valid[0]);
        break;
      default:
        lines.push_back(R"({"cmd":"Stop","contextualStrings":[1,2,3]})");
    }
  }
  return lines;
}

struct FloodCase {
  const char* backEnd;
  const char* firstEnd;
  std::string outcome;
};

void PrintTo(const FloodCase& c, std::ostream* out) {
  *out << c.backEnd << " " << c.firstEnd;
}

class Flood : public testing::TestWithParam<FloodCase> {};

TEST_P(Flood, EndsWithTheFirstEndingCommand) {
  const bool legacy = std::string(GetParam().backEnd) == "legacy";
  const Json results =
      legacy ? Json{{{"after", "task"}, {"ms", 100}, {"text", "steady"}},
                    {{"after", "endAudio"}, {"ms", 50}, {"text", "steady"}, {"final", true}}}
             : Json{{{"after", "start"}, {"ms", 100}, {"text", "steady"}},
                    {{"after", "finalize"}, {"ms", 10}, {"text", "steady"}, {"final", true}}};
  SimRun run(scenarioWith(
      {{"system", {{"osVersion", legacy ? "14.0.0" : "26.0.0"}}},
       {"audio", {{"segments", {{{"tone", {{"hz", 300}, {"amplitude", 0.2}}}, {"seconds", 60}}}}}},
       {"transcriber", {{"supported", {{"en-US", "en-US"}}}, {"results", results}}},
       {"recognizer", {{"results", results}}}}));
  auto& host = run.host();
  host.writeLine(R"({"cmd":"start"})");
  ASSERT_TRUE(host.readUntil([](const Json& e) { return e.value("text", "") == "steady"; }));

  const auto lines = flood(GetParam().firstEnd, 60000);
  std::thread writer([&] {
    std::string chunk;
    for (const auto& line : lines) {
      chunk += line + "\n";
      if (chunk.size() > (1 << 16)) {
        host.writeRaw(chunk);
        chunk.clear();
      }
    }
    host.writeRaw(chunk);
    host.closeInput();
  });
  // readAll fails the test on any line that is not one whole JSON object.
  const auto events = host.readAll(120s);
  writer.join();
  EXPECT_EQ(host.waitForExit(), 0);
  Lines ending = describeAll(events);
  std::erase(ending, "partial steady");
  ASSERT_FALSE(ending.empty());
  EXPECT_EQ(ending.back(), GetParam().outcome);
  EXPECT_EQ(run.calls("installTap").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(CrossingCommands, Flood,
                         testing::Values(FloodCase{"analyzer", "stop", "final steady"},
                                         FloodCase{"analyzer", "cancel", "state cancelled"},
                                         FloodCase{"legacy", "stop", "final steady"},
                                         FloodCase{"legacy", "cancel", "state cancelled"}),
                         [](const testing::TestParamInfo<FloodCase>& param) {
                           return std::string(param.param.backEnd) + "_" + param.param.firstEnd;
                         });

}  // namespace
}  // namespace nelo::test

namespace nelo::test {
namespace {

// Whether the platform is asked `call` within the bound that catches a hang.
bool eventuallyAsked(const SimRun& run, const std::string& call) {
  const auto until = std::chrono::steady_clock::now() + kHangGuard;
  while (run.calls(call).empty()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(ClosedOutput, TheEngineCarriesOnAndEndsNormally) {
  // Every write fails from the start; the dictation must neither die of them nor hang on them,
  // and still does what the host asks.
  for (const std::string command : {"stop", "cancel"}) {
    SCOPED_TRACE(command);
    SimRun run(scenarioWith(
        {{"transcriber",
          {{"results",
            {{{"after", "start"}, {"ms", 0}, {"text", "x"}},
             {{"after", "finalize"}, {"ms", 0}, {"text", "x y"}, {"final", true}}}}}}}));
    auto& host = run.host();
    host.closeOutput();
    host.writeLine(R"({"cmd":"start"})");
    // "ready" and "preparing" have met the closed pipe by the time the analysis starts.
    ASSERT_TRUE(eventuallyAsked(run, "analyzerStart")) << "the dictation did not go on";
    host.writeLine(R"({"cmd":")" + command + R"("})");
    EXPECT_EQ(host.waitForExit(), 0);
    // The command ran its course, not an exit at the first failed write. (A stop that comes
    // while start still finishes may remove the tap twice.)
    const std::set<std::string> expected =
        command == "stop" ? std::set<std::string>{"finalize", "finalized", "removeTap"}
                          : std::set<std::string>{"cancelAndFinishNow", "removeTap"};
    std::set<std::string> asked;
    for (const auto& call : run.journal()) {
      if (expected.count(call.value("call", ""))) asked.insert(call.value("call", ""));
    }
    EXPECT_EQ(asked, expected);
  }
}

}  // namespace
}  // namespace nelo::test
