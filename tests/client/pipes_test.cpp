// nelo-dictate as a script runs it: output and input on pipes, signals from the job control.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "client/client_run.h"
#include "client/dictation_scenario.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

constexpr auto kPipes = ClientRun::Mode::pipes;

// Calling back() on an empty list is undefined, so an empty run gives a text that fails the
// comparison readably.
std::string last(const Lines& lines) {
  return lines.empty() ? "(no lines)" : lines.back();
}

TEST(DictateOnPipes, WritesOneLinePerChangeAndStopsOnALine) {
  ClientRun run(dictationScenarioListeningFirst(/*download=*/true),
                {.mode = kPipes, .args = {"--log"}});
  // Waiting for this line before typing fixes the place of the stop: "finalizing" can then come
  // only after it.
  Lines lines = run.readUntilLine("partial: go forward");
  run.type("\n");
  const Lines rest = run.readAll();
  // The first part ends with the line waited for, so adding the rest restores the whole output
  // with nothing lost or doubled.
  lines.insert(lines.end(), rest.begin(), rest.end());
  EXPECT_EQ(lines, (Lines{"ready", "preparing", "downloading 0%", "downloading 25%",
                          "downloading 50%", "downloading 100%", "listening", "partial: go",
                          "partial: go forward", "finalizing", "partial: go forward ten meters",
                          "final: go forward ten meters"}));
  EXPECT_EQ(run.waitForExit(), 0);
  EXPECT_EQ(run.standardError(), "");
}

// What a desktop or a shell can do with signals: SIGUSR1 (nelo-dictate --stop) stops and keeps
// the text; the others cancel, with the shells' status for them, so a script tells a cancel from
// a dictation without words.
TEST(DictateOnPipes, SignalsStopOrCancelTheDictationNotTheEngine) {
  struct Case {
    int signal;
    std::string last;
    int status;
    const char* engineCall;
  };
  const std::vector<Case> cases = {
      {SIGUSR1, "final: go forward ten meters", 0, "finalize"},
      {SIGINT, "cancelled", 130, "cancelAndFinishNow"},
      {SIGTERM, "cancelled", 143, "cancelAndFinishNow"},
      {SIGHUP, "cancelled", 129, "cancelAndFinishNow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    ClientRun run(dictationScenario(), {.mode = kPipes, .args = {"--log"}});
    // After the last result the scenario delivers before the end.
    ASSERT_EQ(last(run.readUntilLine("partial: go forward")), "partial: go forward");
    // The whole job gets it, as from Ctrl-C at a terminal: the engine, in a group of its own,
    // must hear a command rather than die of the signal.
    run.signalGroup(c.signal);
    EXPECT_EQ(last(run.readAll()), c.last);
    EXPECT_EQ(run.waitForExit(), c.status);
    EXPECT_EQ(run.calls(c.engineCall).size(), 1u);
    EXPECT_EQ(run.standardError(), "");
  }
}

// A desktop shortcut runs nelo-dictate --stop: it stops the user's running dictation, which
// keeps its text, and says so when none runs.
TEST(DictateOnPipes, StopFromAnotherProcessKeepsTheText) {
  ClientRun run(dictationScenario(), {.mode = kPipes, .args = {"--log"}, .inputFromNull = true});
  ASSERT_EQ(last(run.readUntilLine("partial: go forward")), "partial: go forward");
  const HostProcess::Options stopper{
      .args = {"--stop"}, .env = {{"XDG_RUNTIME_DIR", run.folder()}}, .allowStandardError = true};
  {
    HostProcess stop(NELO_DICTATE_EXECUTABLE, stopper);
    EXPECT_EQ(stop.waitForExit(), 0);
    EXPECT_EQ(stop.standardError(), "");
  }
  EXPECT_EQ(last(run.readAll()), "final: go forward ten meters");
  EXPECT_EQ(run.waitForExit(), 0);
  HostProcess again(NELO_DICTATE_EXECUTABLE, stopper);
  EXPECT_EQ(again.waitForExit(), 1);
  EXPECT_EQ(again.standardError(), "nelo-dictate: no dictation is running\n");
}

// The line mode of scripts: the end of the input stops and keeps the text. One that comes before
// the engine reads commands still stops the dictation it then starts (nothing was said by then).
TEST(DictateOnPipes, TheEndOfItsInputStopsAndKeepsTheText) {
  const Json scenario = dictationScenario(
      false, {{"results",
               {{{"after", "finalize"}, {"ms", 20}, {"text", "go forward"}, {"final", true}}}}});
  for (const bool early : {false, true}) {
    SCOPED_TRACE(early ? "before ready" : "while listening");
    ClientRun run(scenario, {.mode = kPipes, .args = {"--log"}});
    if (!early) {
      ASSERT_EQ(last(run.readUntilLine("listening")), "listening");
    }
    run.closeInput();
    const std::string final = last(run.readAll());
    EXPECT_EQ(run.waitForExit(), 0);
    if (early) {
      EXPECT_TRUE(final.starts_with("final:")) << final;
    } else {
      EXPECT_EQ(final, "final: go forward");
      EXPECT_EQ(run.calls("finalize").size(), 1u);
    }
  }
}

// Started by a desktop, with nothing on its standard input: it is not read, and the dictation
// ends as asked.
TEST(DictateOnPipes, StopsByItselfWhenAskedWithNothingOnItsInput) {
  ClientRun run(
      dictationScenario(),
      {.mode = kPipes, .args = {"--log", "--stop-after-seconds", "0.4"}, .inputFromNull = true});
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
    std::map<std::string, std::string> files;  // of the user's configuration folder
    std::string locale;
    std::optional<int> device;  // the one selected; none for the default
    Json context;               // what reached the transcriber, or null for nothing
    std::string errors;
  };
  const std::map<std::string, std::string> files = {
      {"settings", "# mine\nlanguage = en-GB\ndevice = usb\n"},
      {"phrases", "Zoë Quist\nAda Lovelace\n"}};
  const std::vector<Case> cases = {
      {{}, {}, "en-US", std::nullopt, nullptr, ""},
      {{"--locale", "en-GB", "--device", "usb", "--phrase", "Nelo", "--phrase=Zoë Quist"},
       {},
       "en-GB",
       2,
       {{"general", {"Nelo", "Zoë Quist"}}},
       ""},
      // The user's defaults, and the command line over them.
      {{}, files, "en-GB", 2, {{"general", {"Zoë Quist", "Ada Lovelace"}}}, ""},
      {{"--locale", "en-US", "--device", "mic", "--phrase", "Nelo"},
       files,
       "en-US",
       1,
       {{"general", {"Nelo"}}},
       ""},
      {{},
       {{"settings", "language = en-GB\nsilence = soon\n"}},
       "en-GB",
       std::nullopt,
       nullptr,
       "nelo-dictate: {config}/settings:2: silence needs a positive number of seconds, not "
       "'soon'; its default is used\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + testing::PrintToString(c.files));
    auto args = c.args;
    args.insert(args.end(), {"--log", "--stop-after-seconds", "0.3"});
    ClientRun run(scenario, {.mode = kPipes, .args = args, .configFiles = c.files});
    EXPECT_EQ(last(run.readAll()), "final: go forward ten meters");
    EXPECT_EQ(run.waitForExit(), 0);
    std::string errors = c.errors;
    if (const auto at = errors.find("{config}"); at != std::string::npos) {
      errors.replace(at, 8, run.folder() + "/config/nelo-speech");
    }
    EXPECT_EQ(run.standardError(), errors);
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
    int microphoneStatus;  // 0 when no audio server answers
    Lines lines;
    int status;
    std::string errors;
  };
  const std::vector<Case> cases = {
      {{{{"id", 1}, {"uid", "mic"}, {"name", "Built-in microphone"}},
        {{"id", 2}, {"uid", "usb-headset"}, {"name", "USB headset"}},
        {{"id", 3}, {"uid", "speakers"}, {"inputStreams", false}}},
       2,
       3,
       {"  mic          Built-in microphone", "* usb-headset  USB headset"},
       0,
       ""},
      {Json::array(), nullptr, 3, {"no input devices"}, 0, ""},
      {Json::array(),
       nullptr,
       0,
       {},
       1,
       "nelo-dictate: no audio server answers: start PulseAudio or PipeWire\n"
       "(most desktops start one by themselves; `pactl info` tells whether one runs)\n"},
  };
  for (const auto& c : cases) {
    ClientRun run(
        scenarioWith({{"devices", c.devices},
                      {"defaultDevice", c.defaultDevice},
                      {"microphone", {{"access", true}, {"status", c.microphoneStatus}}}}),
        {.mode = kPipes, .args = {"--list-devices"}});
    EXPECT_EQ(run.readAll(), c.lines);
    EXPECT_EQ(run.waitForExit(), c.status);
    EXPECT_EQ(run.standardError(), c.errors);
    EXPECT_TRUE(run.calls("requestMicrophoneAccess").empty()) << "not the probe";
  }
}

TEST(DictateOnPipes, SaysSoWhenTheEngineEndsWithoutAResult) {
  // The text replaces the scenario with something that is not JSON, so the engine gives up before
  // it writes an event.
  ClientRun run(Json(), {.mode = kPipes, .scenarioText = "{ not a scenario"});
  EXPECT_EQ(run.readAll(), Lines{});
  // The client's own status is 1; the engine's status of 2 appears just in the message.
  EXPECT_EQ(run.waitForExit(), 1);
  const std::string errors = run.standardError();
  // The engine's complaint is passed on first and the client's line follows it. Both ends are
  // checked and the wording of the parse error between them is left open.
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
  // Status 2 stands for arguments that cannot be understood, status 1 for arguments that are well
  // formed but name an engine that cannot be started.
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
    // Compares the first line alone, so more text may follow it. If there is no line feed, find
    // gives npos and the whole text is compared.
    EXPECT_EQ(errors.substr(0, errors.find('\n')), c.firstErrorLine);
  }
}

TEST(DictateOnPipes, WithoutATerminalWritesOnlyTheResult) {
  Json multiLine = dictationScenario(
      false,
      {{"results",
        {{{"after", "finalize"}, {"ms", 20}, {"text", "dear Zoë,\nsee you"}, {"final", true}}}}});
  Json noDevices = dictationScenario();
  noDevices["devices"] = Json::array();
  noDevices["defaultDevice"] = nullptr;
  struct Case {
    const char* what;
    Json scenario;
    bool interrupt;  // Ctrl-C once listening
    std::string output;
    std::string errors;
    int status;
  };
  const std::vector<Case> cases = {
      {"the final text", dictationScenario(), false, "go forward ten meters\n", "", 0},
      {"its line feeds kept", multiLine, false, "dear Zoë,\nsee you\n", "", 0},
      {"cancelled", dictationScenario(), true, "", "nelo-dictate: cancelled\n", 130},
      {"an error", noDevices, false, "",
       "nelo-dictate: error: could not start: no input device (engine_failed)\n"
       "the audio server has no microphone: connect one, or enable it\n"
       "(`pactl list short sources` lists what the server has)\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args;
    if (!c.interrupt) args = {"--stop-after-seconds", "0.3"};
    ClientRun run(c.scenario, {.mode = kPipes, .args = args});
    if (c.interrupt) {
      ASSERT_TRUE(run.waitForCall("start")) << "the engine never listened";
      run.signalGroup(SIGINT);
    }
    Lines lines = run.readAll();
    std::string output;
    for (const auto& line : lines) output += line + "\n";
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(run.waitForExit(), c.status);
    EXPECT_EQ(run.standardError(), c.errors);
  }
}

TEST(DictateOnPipes, AppendsTheFinalTextToTheOutputFile) {
  const std::string file = std::filesystem::temp_directory_path() / "nelo-dictate-output.txt";
  // The temporary stream closes at once, so the earlier text is in the file before the client
  // opens it to append.
  std::ofstream(file) << "earlier\n";
  ClientRun run(dictationScenario(),
                {.mode = kPipes, .args = {"--output", file, "--stop-after-seconds", "0.3"}});
  // The output file is an addition: the text still goes to standard output as well.
  EXPECT_EQ(run.readAll(), Lines{"go forward ten meters"});
  EXPECT_EQ(run.waitForExit(), 0);
  std::stringstream contents;
  contents << std::ifstream(file).rdbuf();
  EXPECT_EQ(contents.str(), "earlier\ngo forward ten meters\n");
  std::filesystem::remove(file);
}

// --silence counts from the first sound, so a pause before speaking ends nothing; --no-speech
// ends a dictation nobody speaks into; --silence-level says what counts as sound. No timing is
// measured: of two scripted results, the one due while the dictation must still listen has to
// come before "finalizing", and the one due well after it must have stopped, never.
TEST(DictateOnPipes, StopsOnceTheMicrophoneHasBeenSilentLongEnough) {
  const auto tone = [](double amplitude, double seconds) {
    return Json{{"tone", {{"hz", 440}, {"amplitude", amplitude}}}, {"seconds", seconds}};
  };
  struct Case {
    const char* what;
    Json segments;
    std::vector<std::string> args;
    int heardMs;  // a result then, while the dictation must still listen
    int lateMs;   // one then, when it must have stopped (by at least 1.5 s)
  };
  // 0.01 is about -43 dBFS: below the default level of sound (-35), above -45.
  const std::vector<Case> cases = {
      {"sound, then silence", Json::array({tone(0.5, 1)}), {"--silence", "0.4"}, 700, 3000},
      {"a pause before the sound",
       Json::array({{{"silence", 1.0}}, tone(0.5, 1)}),
       {"--silence", "0.4"},
       1500,
       4000},
      {"no sound at all", Json::array(), {"--silence", "0.3", "--no-speech", "1"}, 600, 2500},
      {"sound below the level",
       Json::array({tone(0.01, 3)}),
       {"--no-speech", "0.8", "--silence", "1.5"},
       500,
       2500},
      {"sound above a lower level",
       Json::array({tone(0.01, 1)}),
       {"--silence", "0.4", "--silence-level", "-45", "--no-speech", "30"},
       700,
       3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json scenario = dictationScenario(
        false, {{"results",
                 {{{"after", "start"}, {"ms", c.heardMs}, {"text", "go forward"}},
                  {{"after", "start"}, {"ms", c.lateMs}, {"text", "too late"}},
                  {{"after", "finalize"}, {"ms", 20}, {"text", "go forward"}, {"final", true}}}}});
    scenario["audio"] = {{"segments", c.segments}};
    auto args = c.args;
    args.push_back("--log");
    ClientRun run(scenario, {.mode = kPipes, .args = args, .inputFromNull = true});
    EXPECT_EQ(run.readAll(), (Lines{"ready", "preparing", "listening", "partial: go forward",
                                    "finalizing", "final: go forward"}));
    EXPECT_EQ(run.waitForExit(), 0);
  }
}

TEST(DictateOnPipes, NamesTheInstalledLanguages) {
  Json scenario = dictationScenario(false, {{"installedLocales", {"en-US", "de-DE"}}});
  {
    SCOPED_TRACE("--list-languages");
    ClientRun run(scenario, {.mode = kPipes, .args = {"--list-languages"}});
    // The order is that of the scenario, not alphabetical.
    EXPECT_EQ(run.readAll(), (Lines{"en-US", "de-DE"}));
    EXPECT_EQ(run.waitForExit(), 0);
  }
  {
    SCOPED_TRACE("a language without a model");
    ClientRun run(scenario, {.mode = kPipes, .args = {"--log", "--locale", "fr-FR"}});
    const Lines lines = run.readAll();
    // Taking the last two lines would step before the beginning of a shorter list.
    ASSERT_GE(lines.size(), 2u);
    // Progress lines before the error are left open. The advice comes after the error, lists the
    // installed languages and suggests one of them as the value for the option.
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
              (Lines{"error: fr-FR is not supported by the on-device transcriber "
                     "(locale_unsupported)",
                     "installed languages: en-US, de-DE (use --locale en-US)"}));
    EXPECT_EQ(run.waitForExit(), 1);
  }
}

TEST(DictateOnPipes, TellsItsVersion) {
  ClientRun run(Json::object(), {.mode = kPipes, .args = {"--version"}});
  // The two literals are joined at compile time, so NELO_VERSION has to be a string literal
  // itself.
  EXPECT_EQ(run.readAll(), Lines{"nelo-dictate " NELO_VERSION});
  EXPECT_EQ(run.waitForExit(), 0);
}

}  // namespace
}  // namespace nelo::test
