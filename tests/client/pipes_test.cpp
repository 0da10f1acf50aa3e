// nelo-dictate as a script runs it: output and input on pipes, signals from the job control.
#include <signal.h>

#include <optional>

#include <gtest/gtest.h>

#include "client/client_run.h"
#include "client/dictation_scenario.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

constexpr auto kPipes = ClientRun::Mode::pipes;

std::string last(const Lines& lines) {
  return lines.empty() ? "(no lines)" : lines.back();
}

TEST(DictateOnPipes, WritesOneLinePerChangeAndStopsOnALine) {
  ClientRun run(dictationScenario(/*download=*/true), {.mode = kPipes});
  Lines lines = run.readUntilLine("partial: go forward");
  run.type("\n");
  const Lines rest = run.readAll();
  lines.insert(lines.end(), rest.begin(), rest.end());
  EXPECT_EQ(lines, (Lines{"ready", "preparing", "downloading 0%", "downloading 25%",
                          "downloading 50%", "downloading 100%", "listening", "partial: go",
                          "partial: go forward", "finalizing", "partial: go forward ten meters",
                          "final: go forward ten meters"}));
  EXPECT_EQ(run.waitForExit(), 0);
  EXPECT_EQ(run.standardError(), "");
}

TEST(DictateOnPipes, ASignalToTheJobCancelsTheDictationNotTheEngine) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ClientRun run(dictationScenario(), {.mode = kPipes});
    ASSERT_EQ(last(run.readUntilLine("partial: go")), "partial: go");
    // The whole job gets it, as from Ctrl-C at a terminal: the engine, in a group of its own,
    // must hear a cancel rather than die of the signal.
    run.signalGroup(signal);
    EXPECT_EQ(last(run.readAll()), "cancelled");
    EXPECT_EQ(run.waitForExit(), 0);
    EXPECT_EQ(run.calls("cancelAndFinishNow").size(), 1u);
    EXPECT_EQ(run.standardError(), "");
  }
}

TEST(DictateOnPipes, StopsByItselfWhenAskedEvenWithItsInputClosed) {
  ClientRun run(dictationScenario(), {.mode = kPipes, .args = {"--stop-after-seconds", "0.4"}});
  run.closeInput();
  EXPECT_EQ(last(run.readAll()), "final: go forward ten meters");
  EXPECT_EQ(run.waitForExit(), 0);
}

TEST(DictateOnPipes, PassesTheLanguageTheDeviceAndThePhrasesToTheEngine) {
  Json scenario =
      dictationScenario(false, {{"supported", {{"en-US", "en-US"}, {"en-GB", "en-GB"}}}});
  scenario["devices"] = {{{"id", 1}, {"uid", "mic"}, {"name", "Microphone"}},
                         {{"id", 2}, {"uid", "usb"}, {"name", "USB microphone"}}};
  struct Case {
    std::vector<std::string> args;
    std::string locale;
    std::optional<int> device;  // the one selected; none for the default
    Json context;               // what reached the transcriber, or null for nothing
  };
  const std::vector<Case> cases = {
      {{}, "en-US", std::nullopt, nullptr},
      {{"--locale", "en-GB", "--device", "usb", "--phrase", "Nelo", "--phrase=Zoë Quist"},
       "en-GB",
       2,
       {{"general", {"Nelo", "Zoë Quist"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto args = c.args;
    args.insert(args.end(), {"--stop-after-seconds", "0.3"});
    ClientRun run(scenario, {.mode = kPipes, .args = args});
    EXPECT_EQ(last(run.readAll()), "final: go forward ten meters");
    EXPECT_EQ(run.waitForExit(), 0);
    const auto locales = run.calls("supportedLocale");
    ASSERT_EQ(locales.size(), 1u);
    EXPECT_EQ(locales[0]["requested"], c.locale);
    const auto selections = run.calls("selectDevice");
    ASSERT_EQ(selections.size(), c.device ? 1u : 0u);
    if (c.device) {
      EXPECT_EQ(selections[0]["id"], *c.device);
    }
    const auto contexts = run.calls("setContext");
    if (c.context.is_null()) {
      EXPECT_TRUE(contexts.empty());
    } else {
      ASSERT_EQ(contexts.size(), 1u);
      EXPECT_EQ(contexts[0]["contextualStrings"], c.context);
    }
  }
}

TEST(DictateOnPipes, ListsTheDevicesFromTheProbe) {
  struct Case {
    Json devices;
    Json defaultDevice;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {{{{"id", 1}, {"uid", "mic"}, {"name", "Built-in microphone"}},
        {{"id", 2}, {"uid", "usb-headset"}, {"name", "USB headset"}},
        {{"id", 3}, {"uid", "speakers"}, {"inputStreams", false}}},
       2,
       {"  mic          Built-in microphone", "* usb-headset  USB headset"}},
      {Json::array(), nullptr, {"no input devices"}},
  };
  for (const auto& c : cases) {
    ClientRun run(scenarioWith({{"devices", c.devices}, {"defaultDevice", c.defaultDevice}}),
                  {.mode = kPipes, .args = {"--list-devices"}});
    EXPECT_EQ(run.readAll(), c.lines);
    EXPECT_EQ(run.waitForExit(), 0);
    EXPECT_TRUE(run.calls("requestMicrophoneAccess").empty()) << "not the probe";
  }
}

TEST(DictateOnPipes, SaysSoWhenTheEngineEndsWithoutAResult) {
  ClientRun run(Json(), {.mode = kPipes, .scenarioText = "{ not a scenario"});
  EXPECT_EQ(run.readAll(), Lines{});
  EXPECT_EQ(run.waitForExit(), 1);
  const std::string errors = run.standardError();
  EXPECT_TRUE(errors.starts_with("nelo-speech: ")) << errors;
  EXPECT_TRUE(
      errors.ends_with("\nnelo-dictate: the engine ended without a result (exit status 2)\n"))
      << errors;
}

TEST(DictateOnPipes, RefusesACommandLineItCannotRun) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string firstErrorLine;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, 2, "nelo-dictate: unknown option '--bogus'"},
      {{"--phrase"}, 2, "nelo-dictate: --phrase needs a value"},
      {{"--stop-after-seconds", "soon"},
       2,
       "nelo-dictate: --stop-after-seconds needs a positive number of seconds, not 'soon'"},
      {{"--engine", "/nonexistent/nelo-speech"},
       1,
       "nelo-dictate: cannot start the engine /nonexistent/nelo-speech: No such file or "
       "directory"},
  };
  for (const auto& c : cases) {
    ClientRun run(dictationScenario(), {.mode = kPipes, .args = c.args});
    EXPECT_EQ(run.readAll(), Lines{});
    EXPECT_EQ(run.waitForExit(), c.status);
    const std::string errors = run.standardError();
    EXPECT_EQ(errors.substr(0, errors.find('\n')), c.firstErrorLine);
  }
}

}  // namespace
}  // namespace nelo::test
