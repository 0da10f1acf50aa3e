// Run modes and the command line, as a host starting the engine sees them.
#include <gtest/gtest.h>

#include "support/event_lines.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

// One command line and scenario with the lines they should produce. The last expected line also
// decides how the test ends the run.
struct StartupCase {
  const char* what;
  std::vector<std::string> args;
  Json overrides;
  Lines expected;  // after "ready" and a "start"
};

// Languages and devices the start-up cases can tell apart: only "de-DE" is supported, and the
// second microphone runs at 8 kHz.
Json startupScenario(const Json& overrides) {
  Json scenario =
      scenarioWith({{"devices", {{{"id", 1}, {"uid", "mic"}}, {{"id", 2}, {"uid", "usb"}}}},
                    {"transcriber", {{"supported", {{"de-DE", "de-DE"}}}}}});
  // Each override replaces a whole top-level section and is not merged into it: a case that sets
  // "transcriber" would lose the supported de-DE above unless it repeated it.
  for (const auto& [key, value] : overrides.items()) scenario[key] = value;
  return scenario;
}

TEST(Startup, ResolvesLanguageAndDeviceFromTheCommandLine) {
  // The message is the tag followed directly by this text, so the leading space belongs here. An
  // empty tag therefore leaves two spaces after the colon.
  const std::string unsupported = " is not supported by the on-device transcriber";
  // The operand of --locale is whatever comes next, even another option: "--locale --device usb"
  // asks for the language "--device". Only the first --locale counts, and one without an operand
  // falls back to the system locale. Underscores become hyphens in the reported tag, as fr_FR
  // shows.
  const std::vector<StartupCase> cases = {
      {"the user's locale by default",
       {},
       {{"system", {{"locale", "de_DE.UTF-8"}}}},
       {"state preparing", "state listening"}},
      {"nothing set means en-US",
       {},
       {{"system", {{"locale", nullptr}}}},
       {"state preparing", "error locale_unsupported: en-US" + unsupported}},
      {"the C locale means en-US",
       {},
       {{"system", {{"locale", "C.UTF-8"}}}},
       {"state preparing", "error locale_unsupported: en-US" + unsupported}},
      {"--locale last: the default",
       {"--locale"},
       {{"system", {{"locale", "de_DE"}}}},
       {"state preparing", "state listening"}},
      {"first --locale wins",
       {"--locale", "fr_FR", "--locale", "de-DE"},
       {},
       {"state preparing", "error locale_unsupported: fr-FR" + unsupported}},
      {"joined with = is no option",
       {"--locale=fr-FR"},
       {{"system", {{"locale", "de_DE"}}}},
       {"state preparing", "state listening"}},
      {"an empty tag is kept as typed",
       {"--locale", ""},
       {},
       {"state preparing", "error locale_unsupported: " + unsupported}},
      {"the operand may start with --, and names no language then",
       {"--locale", "--device", "usb"},
       {},
       {"state preparing", "error locale_unsupported: --device" + unsupported}},
      {"a tag reaches the offered language it names",
       {"--locale", "de-Latn-DE-x-private"},
       {},
       {"state preparing", "state listening"}},
      {"so does it on the legacy back end",
       {"--locale", "de_AT"},
       {{"system", {{"osVersion", "15.0.0"}}},
        {"recognizer", {{"locales", {{"de-DE", Json::object()}}}}}},
       {"state preparing", "state listening"}},
  };
  for (const auto& c : cases) {
    SimRun run(startupScenario(c.overrides), {.args = c.args});
    auto& host = run.host();
    ASSERT_TRUE(host.readUntil(isEvent("ready"))) << c.what;
    host.writeLine(R"({"cmd":"start"})");
    std::vector<Json> events;
    // A dictation that reaches listening runs on until told to stop, whereas an unsupported
    // language ends the output by itself with status 1. Reading to the end in the first case would
    // wait for an exit nobody asked for.
    if (c.expected.back() == "state listening") {
      ASSERT_TRUE(host.readUntil(isEvent("state", "listening"), kHangGuard, &events)) << c.what;
      // readUntil collects the events before the awaited one but not that one, so it is added by
      // hand to complete the comparison.
      events.push_back(Json{{"type", "state"}, {"state", "listening"}});
      // The lines that follow the cancel are not read, so they stay out of the comparison.
      host.writeLine(R"({"cmd":"cancel"})");
      EXPECT_EQ(host.waitForExit(), 0) << c.what;
    } else {
      events = host.readAll();
      EXPECT_EQ(host.waitForExit(), 1) << c.what;
    }
    EXPECT_EQ(describeAll(events), c.expected) << c.what;
  }
}

// Selection is judged by the calls the engine made. "usb" is device 2 and, being named first, wins
// over "mic". No option, an option without an operand and an unknown uid all lead to no selection,
// and dictation still starts.
TEST(Startup, DeviceOptionChoosesTheMicrophone) {
  struct DeviceCase {
    std::vector<std::string> args;
    std::vector<int> selected;  // devices the engine was pointed at
  };
  for (const auto& c : {DeviceCase{{}, {}}, DeviceCase{{"--device"}, {}},
                        DeviceCase{{"--device", "usb", "--device", "mic"}, {2}},
                        DeviceCase{{"--device", "nothing"}, {}}}) {
    // The scenario supports only de-DE, so the system locale must name it, or the start would fail
    // before listening.
    SimRun run(startupScenario({{"system", {{"locale", "de_DE"}}}}), {.args = c.args});
    auto& host = run.host();
    ASSERT_TRUE(host.readUntil(isEvent("ready")));
    host.writeLine(R"({"cmd":"start"})");
    ASSERT_TRUE(host.readUntil(isEvent("state", "listening")));
    host.closeInput();
    // The engine has exited before its calls are read, so a selection made late would be seen too.
    EXPECT_EQ(host.waitForExit(), 0);
    std::vector<int> selected;
    for (const auto& call : run.calls("selectDevice")) selected.push_back(call["id"]);
    // The list is compared in full, so selecting the right device twice, or another one first,
    // also fails.
    EXPECT_EQ(selected, c.selected) << testing::PrintToString(c.args);
  }
}

TEST(Startup, TheVersionChoosesTheBackEnd) {
  for (const auto& [version, firstCall] :
       {std::pair{"26.0.0", "supportedLocale"}, std::pair{"27.1.0", "supportedLocale"},
        std::pair{"25.9.9", "requestAuthorization"}, std::pair{"13.0.0", "requestAuthorization"}}) {
    SimRun run(scenarioWith({{"system", {{"osVersion", version}}}}));
    auto& host = run.host();
    ASSERT_TRUE(host.readUntil(isEvent("ready")));
    host.writeLine(R"({"cmd":"start"})");
    ASSERT_TRUE(host.readUntil(isEvent("state", "listening"))) << version;
    host.closeInput();
    EXPECT_EQ(host.waitForExit(), 0);
    const auto journal = run.journal();
    // An assertion rather than an expectation, because the next line indexes entry 1.
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[1]["call"], firstCall) << version;  // right after the microphone request
  }
}

// Unlike the other options, --probe is recognised in any position: as the operand of --locale,
// between other options, or even as the program's own name in argv[0].
TEST(Startup, ProbeModeWinsWhereverTheOptionStands) {
  const std::vector<HostProcess::Options> runs = {
      {.args = {"--probe"}},
      {.args = {"--locale", "--probe"}},
      {.args = {"--device", "x", "--probe", "--locale", "de-DE"}},
      {.argv0 = "--probe"},
  };
  for (const auto& options : runs) {
    SimRun run(scenarioWith({}), options);
    auto& host = run.host();
    // No command is sent and the input stays open: the probe has to finish by itself.
    const auto events = host.readAll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["type"], "availability");
    EXPECT_EQ(host.waitForExit(), 0);
    EXPECT_TRUE(run.calls("requestMicrophoneAccess").empty());
  }
}

// End of input counts as a cancel even when no "start" was sent: the host still gets a terminal
// line, and the status is 0 rather than an error.
TEST(Startup, ClosedInputRightAwayEndsAsACancelledDictation) {
  SimRun run(scenarioWith({}));
  run.host().closeInput();
  EXPECT_EQ(describeAll(run.host().readAll()), (Lines{"ready", "state cancelled"}));
  EXPECT_EQ(run.host().waitForExit(), 0);
}

}  // namespace
}  // namespace nelo::test
