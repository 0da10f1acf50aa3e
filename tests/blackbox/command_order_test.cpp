// Commands that cross: only the first "start" counts, and once a "stop" or "cancel" has begun
// nothing else does, the end of input included.
#include <gtest/gtest.h>

#include "support/event_lines.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

// One row: the commands go out back to back, without waiting for an answer in between, once the
// session is listening and has reported "hi".
struct CrossingCase {
  const char* what;
  std::vector<std::string> commands;  // "start", "stop", "cancel", "eof"
  Lines ending;                       // the lines after "listening"
};

// Built on first use and shared by both back ends, so each ending has to hold for either of them.
const std::vector<CrossingCase>& cases() {
  static const std::vector<CrossingCase> table = {
      {"start twice", {"start", "stop"}, {"state finalizing", "final hi"}},
      {"stop then end of input", {"stop", "eof"}, {"state finalizing", "final hi"}},
      {"stop then cancel", {"stop", "cancel"}, {"state finalizing", "final hi"}},
      {"stop twice", {"stop", "stop"}, {"state finalizing", "final hi"}},
      {"stop then start", {"stop", "start"}, {"state finalizing", "final hi"}},
      {"cancel then stop", {"cancel", "stop"}, {"state cancelled"}},
      {"cancel then start", {"cancel", "start", "eof"}, {"state cancelled"}},
  };
  return table;
}

class CommandOrder : public testing::TestWithParam<std::string> {};

TEST_P(CommandOrder, OnlyTheFirstEndingCommandCounts) {
  const bool legacy = GetParam() == "legacy";
  // The early "hi" is a partial; the final one is tied to the end of audio or to finalizing, so it
  // is scripted to follow a stop. Both carry the same text, which lets one expected "final hi"
  // serve both back ends.
  const Json results =
      legacy ? Json{{{"after", "task"}, {"ms", 50}, {"text", "hi"}},
                    {{"after", "endAudio"}, {"ms", 50}, {"text", "hi"}, {"final", true}}}
             : Json{{{"after", "start"}, {"ms", 50}, {"text", "hi"}},
                    {{"after", "finalize"}, {"ms", 10}, {"text", "hi"}, {"final", true}}};
  for (const auto& c : cases()) {
    SimRun run(
        scenarioWith({{"system", {{"osVersion", legacy ? "14.0.0" : "26.0.0"}}},
                      {"transcriber", {{"supported", {{"en-US", "en-US"}}}, {"results", results}}},
                      {"recognizer", {{"results", results}}}}));
    auto& host = run.host();
    host.writeLine(R"({"cmd":"start"})");
    // Each row already sends two starts here, so "start twice" sends three in all, the last one
    // while listening.
    host.writeLine(R"({"cmd":"start"})");
    // The first result may come before "listening" or after it: wait for both.
    ASSERT_TRUE(
        host.readUntil(seenAll({isEvent("state", "listening"),
                                [](const Json& e) { return e.value("text", "") == "hi"; }})))
        << c.what;
    for (const auto& command : c.commands) {
      if (command == "eof") {
        host.closeInput();
      } else {
        host.writeLine(R"({"cmd":")" + command + R"("})");
      }
    }
    Lines ending = describeAll(host.readAll());
    // The scripted final result can produce another "partial hi" after the stop. Those lines are
    // dropped so that only the ending itself is compared.
    std::erase(ending, "partial hi");
    EXPECT_EQ(ending, c.ending) << c.what;
    EXPECT_EQ(host.waitForExit(), 0) << c.what;
    // The output could look right even if a repeated start had set up audio again; the count of
    // taps shows that it did not.
    EXPECT_EQ(run.calls("installTap").size(), 1u) << c.what << ": a second tap on the same bus";
  }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, CommandOrder, testing::Values("analyzer", "legacy"));

}  // namespace
}  // namespace nelo::test
