// The permission gate and how command lines are read and routed.
#include <gtest/gtest.h>

#include "app/line_reader.h"
#include "support/event_lines.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

using namespace std::string_literals;

TEST(Intake, RefusedMicrophoneIsTheOnlyLineAndNothingIsRead) {
  SimRun run(scenarioWith({{"microphone", {{"access", false}}}}));
  auto& host = run.host();
  host.writeLine(R"({"cmd":"start"})");
  EXPECT_EQ(describeAll(host.readAll()),
            (Lines{"error mic_denied: microphone access was not granted"}));
  EXPECT_EQ(host.waitForExit(), 1);
  EXPECT_TRUE(run.calls("supportedLocale").empty());
}

TEST(Intake, ReadyWaitsForThePermissionAnswer) {
  SimRun pending(scenarioWith({{"microphone", {{"access", "never"}}}}));
  pending.host().writeLine(R"({"cmd":"start"})");
  pending.host().closeInput();
  EXPECT_FALSE(pending.host().readLine(1500ms)) << "nothing may be written before the answer";
  EXPECT_FALSE(pending.host().outputEnded());

  SimRun late(scenarioWith({{"microphone", {{"access", true}, {"delayMs", 300}}}}));
  late.host().writeLine(R"({"cmd":"cancel"})");  // waits in the pipe until "ready"
  EXPECT_EQ(describeAll(late.host().readAll()), (Lines{"ready", "state cancelled"}));
  EXPECT_EQ(late.host().waitForExit(), 0);
}

TEST(Intake, IgnoresLinesThatAreNotCommandsAndKeepsWorking) {
  SimRun run(scenarioWith({}));
  auto& host = run.host();
  ASSERT_TRUE(host.readUntil(isEvent("ready")));
  for (const std::string& line : std::vector<std::string>{
           "", "   ", "not json", R"({"cmd":"Stop"})", R"({"cmd":"CANCEL"})", R"([{"cmd":"stop"}])",
           R"({"cmd":"stop"}{"cmd":"stop"})", R"({"cmd":["stop"]})", R"({"command":"stop"})",
           "\xFF\xFE{\"cmd\":\"stop\"}", R"("cancel")", "{\"cmd\":\"cancel\"", "null",
           std::string(5 * 1024 * 1024, '{'),
           // Text after the value, behind a NUL byte or not, spoils the whole line.
           "{\"cmd\":\"cancel\"}\0{\"cmd\":\"start\"}"s, "{\"cmd\":\"stop\"}\0garbage"s,
           "{\"cmd\":\"stop\"}\0"s, "\0{\"cmd\":\"cancel\"}"s, R"({"cmd":"stop"} x)",
           R"({"cmd":"cancel"}])",
           // A command longer than the longest line is skipped, however well formed.
           R"({"cmd":"stop","pad":")" + std::string(kLongestLine, ' ') + R"("})"}) {
    host.writeLine(line);
  }
  EXPECT_FALSE(host.readLine(500ms)) << "an ignored line wrote something";
  host.writeRaw("{\"cmd\":\"cancel\",\"extra\":true}\r\n");  // CRLF and extra keys are fine
  EXPECT_EQ(describeAll(host.readAll()), (Lines{"state cancelled"}));
  EXPECT_EQ(host.waitForExit(), 0);
}

// A line over the bound costs reading it, not holding it: a "stop" queued behind 20 MiB of
// brackets still ends the dictation with its transcript.
TEST(Intake, AStopBehindALineOverTheBoundStillCounts) {
  SimRun run(scenarioWith(
      {{"transcriber", {{"results", {{{"after", "start"}, {"ms", 0}, {"text", "hi"}}}}}}}));
  auto& host = run.host();
  host.writeLine(R"({"cmd":"start"})");
  ASSERT_TRUE(host.readUntil(isEvent("partial")));
  host.writeLine(std::string(20 * 1024 * 1024, '[') + "\n" + R"({"cmd":"stop"})");
  const Lines rest = describeAll(host.readAll());
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), "final hi");
  EXPECT_EQ(host.waitForExit(), 0);
}

TEST(Intake, ALastLineWithoutTerminatorStillCounts) {
  SimRun run(scenarioWith({}));
  run.host().writeRaw(R"({"cmd":"cancel"})");
  run.host().closeInput();
  EXPECT_EQ(describeAll(run.host().readAll()), (Lines{"ready", "state cancelled"}));
  EXPECT_EQ(run.host().waitForExit(), 0);
}

TEST(Intake, PassesContextualStringsOnlyWhenTheyAreAllStrings) {
  struct Case {
    std::string command;
    std::optional<Json> applied;  // the phrases that reached the analyzer, if any
  };
  const std::vector<Case> cases = {
      {R"({"cmd":"start"})", std::nullopt},
      {R"({"cmd":"start","contextualStrings":[]})", std::nullopt},
      {R"({"cmd":"start","contextualStrings":["Nelo",3]})", std::nullopt},
      {R"({"cmd":"start","contextualStrings":"Nelo"})", std::nullopt},
      {R"({"cmd":"start","contextualStrings":["Zoë","Nelo","Zoë"," "]})",
       Json{{"general", {"Zoë", "Nelo", "Zoë", " "}}}},
  };
  for (const auto& c : cases) {
    SimRun run(scenarioWith({}));
    auto& host = run.host();
    host.writeLine(c.command);
    ASSERT_TRUE(host.readUntil(isEvent("state", "listening"))) << c.command;
    host.closeInput();
    EXPECT_EQ(host.waitForExit(), 0);
    const auto applied = run.calls("setContext");
    ASSERT_EQ(applied.size(), c.applied ? 1u : 0u) << c.command;
    if (c.applied) {
      EXPECT_EQ(applied[0]["contextualStrings"], *c.applied);
    }
  }
}

// A list past the bounds reaches the recogniser cut at the bound, and one line on standard error
// tells the host what was left out.
TEST(Intake, CutsContextualStringsAtTheirBoundAndSaysSo) {
  Json phrases = Json::array();
  for (int i = 0; i < 10005; ++i) phrases.push_back("p" + std::to_string(i));
  SimRun run(scenarioWith({}), {.allowStandardError = true});
  auto& host = run.host();
  host.writeLine(Json{{"cmd", "start"}, {"contextualStrings", phrases}}.dump());
  ASSERT_TRUE(host.readUntil(isEvent("state", "listening")));
  host.closeInput();
  EXPECT_EQ(host.waitForExit(), 0);
  const auto applied = run.calls("setContext");
  ASSERT_EQ(applied.size(), 1u);
  const Json& general = applied[0]["contextualStrings"]["general"];
  ASSERT_EQ(general.size(), 10000u);
  EXPECT_EQ(general.back(), "p9999");
  EXPECT_EQ(host.standardError(),
            "ignored 5 contextual phrases past the first 10000 (at most 10000 phrases of 256 KiB "
            "in all)\n");
}

}  // namespace
}  // namespace nelo::test
