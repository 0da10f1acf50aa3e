// A dictation on the older recogniser back end, from "start" to its last line.
#include <chrono>

#include <gtest/gtest.h>

#include "blackbox/stopping.h"
#include "support/event_lines.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

// Builds a scenario whose OS version selects the older back end. A key in `more` replaces the
// whole section of that name instead of merging with it, so a "recognizer" given there would
// discard the first argument.
Json legacy(const Json& recognizer, const Json& more = Json::object()) {
  Json overrides = {{"system", {{"osVersion", "15.4.0"}}}, {"recognizer", recognizer}};
  for (const auto& [key, value] : more.items()) overrides[key] = value;
  return scenarioWith(overrides);
}

// No row sends a stop or closes the input, so each refusal has to end the process by itself.
TEST(LegacySession, RefusesInTheOrderAuthorisationLanguageOnDevice) {
  struct Case {
    const char* what;
    Json recognizer;
    std::vector<std::string> args;
    std::string error;
  };
  // The "denied" row also lacks an on-device model, yet expects the permission error: that is what
  // pins authorisation ahead of the on-device check. An unknown status such as 9 is reported like
  // 0, as undetermined. The locale arguments also show the normal form used in messages: "fr_FR"
  // is reported as "fr-FR", and "de_DE.UTF-8" loses its encoding and becomes "de-DE".
  const std::vector<Case> cases = {
      {"undetermined",
       {{"authorization", 0}},
       {},
       "speech_denied: speech recognition permission is undetermined"},
      {"denied",
       {{"authorization", 1}, {"locales", {{"en-US", {{"onDevice", false}}}}}},
       {},
       "speech_denied: speech recognition permission is denied"},
      {"restricted",
       {{"authorization", 2}},
       {},
       "speech_denied: speech recognition permission is restricted"},
      {"an odd status",
       {{"authorization", 9}},
       {},
       "speech_denied: speech recognition permission is undetermined"},
      {"no recogniser",
       {{"locales", Json::object()}},
       {"--locale", "fr_FR"},
       "locale_unsupported: fr-FR is not supported by the speech recognizer"},
      {"recogniser unavailable",
       {{"locales", {{"fr-FR", {{"available", false}}}}}},
       {"--locale", "fr_FR"},
       "locale_unsupported: fr-FR is not supported by the speech recognizer"},
      {"recogniser not created",
       {{"locales", {{"fr-FR", {{"create", false}}}}}},
       {"--locale", "fr-FR"},
       "locale_unsupported: fr-FR is not supported by the speech recognizer"},
      {"no on-device model",
       {{"locales", {{"de-DE", {{"onDevice", false}, {"available", true}}}}}},
       {"--locale", "de_DE.UTF-8"},
       "on_device_unavailable: de-DE has no on-device model on this Mac"},
  };
  for (const auto& c : cases) {
    SimRun run(legacy(c.recognizer), {.args = c.args});
    auto& host = run.host();
    host.writeLine(R"({"cmd":"start"})");
    // The whole output is compared, so a second error line or a stray "state listening" would fail
    // the row too.
    EXPECT_EQ(describeAll(host.readAll()), (Lines{"ready", "state preparing", "error " + c.error}))
        << c.what;
    EXPECT_EQ(host.waitForExit(), 1) << c.what;
  }
}

// The engine's own reason has to appear after the fixed prefix, and the session has to exit with 1
// without any further command.
TEST(LegacySession, ReportsAnEngineThatWillNotStart) {
  SimRun run(legacy({}, {{"engine", {{"startError", "device in use"}}}}));
  run.host().writeLine(R"({"cmd":"start"})");
  EXPECT_EQ(describeAll(run.host().readAll()),
            (Lines{"ready", "state preparing",
                   "error engine_failed: could not start audio: device in use"}));
  EXPECT_EQ(run.host().waitForExit(), 1);
}

TEST(LegacySession, SetsUpTheRequestBeforeAudioFlows) {
  SimRun run(legacy({}));
  auto& host = run.host();
  host.writeLine(R"({"cmd":"start"})");
  ASSERT_TRUE(host.readUntil(isEvent("state", "listening")));
  // Closing the input ends the session, and waiting for the exit means the journal is read only
  // after the process has made its last call.
  host.closeInput();
  EXPECT_EQ(host.waitForExit(), 0);
  std::vector<std::string> order;
  for (const auto& entry : run.journal()) {
    std::string call = entry["call"];
    // Only property settings are expanded, since their names and values matter here. The value is
    // dumped as JSON, so a flag reads "=true" and an empty list "=[]"; other calls are kept by
    // name alone.
    if (call == "requestSet")
      call += " " + entry["property"].get<std::string>() + "=" + entry["value"].dump();
    order.push_back(call);
  }
  // The properties come before "recognitionTask" and the task before "installTap", so the
  // recogniser has its settings and a running task before the first buffer can arrive.
  const std::vector<std::string> expected = {
      "requestMicrophoneAccess",
      "requestAuthorization",
      "makeRecognizer",
      "requestSet shouldReportPartialResults=true",
      "requestSet requiresOnDeviceRecognition=true",
      "requestSet addsPunctuation=true",
      "requestSet contextualStrings=[]",  // set even when empty
      "recognitionTask",
      "installTap",
      "prepare",
      "start",
  };
  // The range below takes as many entries as `expected` has; a shorter journal would make it run
  // past the end, so the test stops here instead.
  ASSERT_GE(order.size(), expected.size());
  // Only the beginning is compared, because the calls that tear the session down follow in the
  // same journal.
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + long(expected.size())),
            expected);
}

// Nothing is sent after "start": the error alone has to end the session, with exit code 1.
TEST(LegacySession, ReportsEveryResultAndFailsOnAnErrorWhileNotStopping) {
  struct Case {
    const char* what;
    Json results;
    Lines tail;
  };
  // When one call brings both a text and an error, the text must be reported first. In the first
  // row "Hello there" therefore still appears as a partial before "lost" ends the session.
  const std::vector<Case> cases = {
      {"a result and an error in one call",
       {{{"after", "task"}, {"ms", 300}, {"text", "Hello"}},
        {{"after", "task"}, {"ms", 400}, {"text", "Hello there"}, {"error", "lost"}}},
       {"partial Hello", "partial Hello there", "error engine_failed: recognition failed: lost"}},
      {"an error before listening",
       {{{"after", "task"}, {"ms", 0}, {"error", "early"}}},
       {"error engine_failed: recognition failed: early"}},
  };
  for (const auto& c : cases) {
    SimRun run(legacy({{"results", c.results}}));
    run.host().writeLine(R"({"cmd":"start"})");
    Lines lines = describeAll(run.host().readAll());
    EXPECT_EQ(run.host().waitForExit(), 1) << c.what;
    // "listening" may come before or after an early error: only the results' order is fixed.
    std::erase(lines, "state listening");
    Lines expected{"ready", "state preparing"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(lines, expected) << c.what;
  }
}

// The rows differ in what ends the wait after a stop: a final result, an error, or the time limit
// when neither arrives. In each of them the last line is the newest text known, even if that is
// empty.
TEST(LegacySession, StopReportsTheTranscriptWhenTheRecogniserAnswersOrTimeRunsOut) {
  struct Case {
    const char* what;
    Json results;
    Lines ending;
    // True where nothing that counts arrives after the stop, so the session's own time limit has
    // to run out.
    bool waitsFullFiveSeconds;
    std::string stopAfter = "";  // the partial the stop waits for, or none: at "listening"
    Json more = Json::object();
  };
  // The endings start at the stop, so text reported earlier shows up only in the final line. In
  // the second row "Hello" was a partial before the stop; the error then adds no line of its own,
  // and the ending is just "state finalizing" and "final Hello".
  const std::vector<Case> cases = {
      {"a final result during the wait",
       {{{"after", "task"}, {"ms", 100}, {"text", "Hello"}},
        {{"after", "endAudio"}, {"ms", 100}, {"text", "Hello world."}, {"final", true}}},
       {"state finalizing", "partial Hello world.", "final Hello world."},
       false,
       "Hello"},
      {"an error after the stop ends the wait without an error line",
       {{{"after", "task"}, {"ms", 100}, {"text", "Hello"}},
        {{"after", "endAudio"}, {"ms", 100}, {"error", "no speech"}}},
       {"state finalizing", "final Hello"},
       false,
       "Hello"},
      {"a final result and then an error: the first ends the wait",
       {{{"after", "endAudio"}, {"ms", 100}, {"text", "Hi."}, {"final", true}},
        {{"after", "endAudio"}, {"ms", 150}, {"error", "late"}}},
       {"state finalizing", "partial Hi.", "final Hi."},
       false},
      {"no result at all", Json::array(), {"state finalizing", "final "}, true},
      {"a final result that came before the stop does not end the wait",
       {{{"after", "task"}, {"ms", 100}, {"text", "Early."}, {"final", true}}},
       {"state finalizing", "final Early."},
       true,
       "Early."},
      // The engine takes 2 s to stop; the result comes a second after the stop (sent at
      // "listening"), a second before the wait for it begins: a loaded machine has a second
      // either way before the case stops showing what it names.
      {"a final result while the stop still tears down: the answer is remembered",
       {{{"after", "task"}, {"ms", 1000}, {"text", "Late."}, {"final", true}}},
       {"state finalizing", "partial Late.", "final Late."},
       false,
       "",
       {{"engine", {{"stopMs", 2000}}}}},
  };
  for (const auto& c : cases) {
    SimRun run(legacy({{"results", c.results}}, c.more));
    auto& host = run.host();
    host.writeLine(R"({"cmd":"start"})");
    // The partial may come before "listening" on a loaded machine: the stop waits for both.
    std::vector<std::function<bool(const Json&)>> stopAt = {isEvent("state", "listening")};
    if (!c.stopAfter.empty()) {
      // The defaults let lines without a type or text simply not match. The predicate refers to
      // the current row, so it must not be kept beyond this iteration.
      stopAt.push_back([&c](const Json& event) {
        return event.value("type", "") == "partial" && event.value("text", "") == c.stopAfter;
      });
    }
    ASSERT_TRUE(host.readUntil(seenAll(std::move(stopAt)))) << c.what;
    // A host often closes its input right after "stop": the text must survive it.
    const Ending ending = stopAndReadEnding(host, /*closeInput=*/true);
    EXPECT_EQ(ending.lines, c.ending) << c.what;
    // The text alone could not tell an early end from a timeout: "Early." gives the right final
    // line either way, and only the time taken shows that the old result did not count as the
    // answer.
    expectWaitedFullBound(ending, c.waitsFullFiveSeconds, c.what);
  }
}

TEST(LegacySession, CancelAbandonsTheTaskAtOnce) {
  // Runs once with a task to abandon and once before any "start", where the end of input has to
  // work without one.
  for (const bool started : {false, true}) {
    // The task fails the moment it is cancelled, while cancelling still takes a while: the
    // failure reaches the session before "cancelled" is written, and must be ignored.
    SimRun run(legacy({{"results", {{{"after", "cancel"}, {"ms", 0}, {"error", "cancelled"}}}},
                       {"cancelMs", 500}}));
    auto& host = run.host();
    ASSERT_TRUE(host.readUntil(isEvent("ready")));
    if (started) {
      host.writeLine(R"({"cmd":"start"})");
      ASSERT_TRUE(host.readUntil(isEvent("state", "listening")));
    }
    // With no stop under way, the end of input acts as a cancel: no "state finalizing" and no
    // final text may appear.
    host.closeInput();
    EXPECT_EQ(describeAll(host.readAll()), (Lines{"state cancelled"}));
    EXPECT_EQ(host.waitForExit(), 0);
    // The task must be cancelled exactly once if it was created, and no cancel may be recorded if
    // it never was.
    EXPECT_EQ(run.calls("taskCancel").size(), started ? 1u : 0u);
  }
}

}  // namespace
}  // namespace nelo::test
