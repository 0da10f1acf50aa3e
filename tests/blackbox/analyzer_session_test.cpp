// A dictation on the analyzer/transcriber back end, from "start" to its last line.
#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "blackbox/stopping.h"
#include "support/event_lines.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

Json transcriber(const Json& fields) {
  Json section = {{"supported", {{"en-US", "en-US"}}}};
  for (const auto& [key, value] : fields.items()) section[key] = value;
  return section;
}

// Starts a dictation and returns every line up to the end of output.
std::vector<Json> startAndReadAll(SimRun& run, const std::string& start = R"({"cmd":"start"})") {
  auto& host = run.host();
  EXPECT_TRUE(host.readUntil(isEvent("ready")));
  host.writeLine(start);
  return host.readAll();
}

TEST(AnalyzerSession, EachFailureIsOneErrorAfterPreparing) {
  struct Case {
    const char* what;
    Json overrides;
    Lines tail;  // what follows "state preparing"
  };
  const std::vector<Case> cases = {
      {"no transcriber for the language",
       {{"transcriber", transcriber({{"supported", Json::object()}})}},
       {"error locale_unsupported: en-US is not supported by the on-device transcriber"}},
      {"the installation request raises",
       {{"transcriber", transcriber({{"assetStatus", "supported"},
                                     {"installationRequest", {{"requestError", "no network"}}}})}},
       {"error engine_failed: model download failed: no network"}},
      {"the download raises",
       {{"transcriber",
         transcriber({{"assetStatus", "supported"},
                      {"installationRequest", {{"progress", {0.5}}, {"error", "disk full"}}}})}},
       {"state downloading 0", "state downloading 0.5",
        "error engine_failed: model download failed: disk full"}},
      {"no audio format",
       {{"transcriber", transcriber({{"bestFormat", nullptr}})}},
       {"error engine_failed: no compatible audio format"}},
      {"the analyzer will not start",
       {{"transcriber", transcriber({{"startError", "busy"}})}},
       {"error engine_failed: could not start: busy"}},
      {"the input has no sample rate",
       {{"devices", {{{"id", 1}, {"uid", "mic"}, {"format", {{"sampleRate", 0}}}}}}},
       {"error engine_failed: could not start: no input device"}},
      {"no input device at all",
       {{"devices", Json::array()}, {"defaultDevice", nullptr}},
       {"error engine_failed: could not start: no input device"}},
      {"the engine will not start",
       {{"engine", {{"startError", "device in use"}}}},
       {"error engine_failed: could not start: device in use"}},
      // Late enough that "listening" comes first even where a loaded sanitizer run takes a
      // while to start capture after the analyzer.
      {"the results fail while listening",
       {{"transcriber",
         transcriber(
             {{"results", {{{"after", "start"}, {"ms", 1500}, {"error", "decoder died"}}}}})}},
       {"state listening", "error engine_failed: transcription failed: decoder died"}},
  };
  for (const auto& c : cases) {
    SimRun run(scenarioWith(c.overrides));
    Lines expected{"state preparing"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(describeAll(startAndReadAll(run)), expected) << c.what;
    EXPECT_EQ(run.host().waitForExit(), 1) << c.what;
  }
}

TEST(AnalyzerSession, DownloadsTheModelOnlyWhenItIsMissing) {
  struct Case {
    const char* what;
    Json fields;
    Lines states;
  };
  const std::vector<Case> cases = {
      {"installed", {{"assetStatus", "installed"}}, {"state preparing", "state listening"}},
      {"nothing to install",
       {{"assetStatus", "supported"}},
       {"state preparing", "state listening"}},
      {"downloaded, every change reported, nothing after the download returned",
       {{"assetStatus", "supported"},
        {"installationRequest",
         {{"progress", {0.25, 0.5, 0.5, 1.0}}, {"stepMs", 30}, {"lateProgress", {0.75}}}}},
       {"state preparing", "state downloading 0", "state downloading 0.25", "state downloading 0.5",
        "state downloading 0.5", "state downloading 1.0", "state listening"}},
  };
  for (const auto& c : cases) {
    SimRun run(scenarioWith({{"transcriber", transcriber(c.fields)}}));
    auto& host = run.host();
    ASSERT_TRUE(host.readUntil(isEvent("ready")));
    host.writeLine(R"({"cmd":"start"})");
    std::vector<Json> events;
    ASSERT_TRUE(host.readUntil(isEvent("state", "listening"), kHangGuard, &events)) << c.what;
    events.push_back({{"type", "state"}, {"state", "listening"}});
    EXPECT_FALSE(host.readUntil(isEvent("state", "downloading"), 300ms)) << c.what;
    host.closeInput();
    EXPECT_EQ(host.waitForExit(), 0);
    EXPECT_EQ(describeAll(events), c.states) << c.what;
    for (const auto& event : events) {
      // The first progress is the integer 0, the rest fractions.
      if (event.contains("progress") && event["progress"] == 0) {
        EXPECT_TRUE(event["progress"].is_number_integer());
      }
    }
    EXPECT_EQ(run.calls("reserve").size(), 1u) << c.what;
  }
}

TEST(AnalyzerSession, UsesTheEquivalentLanguageEverywhereAfterwards) {
  SimRun run(scenarioWith({{"transcriber", transcriber({{"supported", {{"en-GB", "en-US"}}},
                                                        {"assetStatus", "supported"},
                                                        {"reserve", "refused"}})}}),
             {.args = {"--locale", "en_GB"}});
  auto& host = run.host();
  host.writeLine(R"({"cmd":"start"})");
  ASSERT_TRUE(host.readUntil(isEvent("state", "listening")));
  host.closeInput();
  EXPECT_EQ(host.waitForExit(), 0);
  EXPECT_EQ(run.calls("supportedLocale").at(0)["requested"], "en_GB");
  EXPECT_EQ(run.calls("makeTranscriber").at(0)["locale"], "en-US");
  EXPECT_EQ(run.calls("assetStatus").at(0)["locales"], "en-US");
  EXPECT_EQ(run.calls("assetInstallationRequest").at(0)["locales"], "en-US");
  EXPECT_EQ(run.calls("reserve").at(0)["locale"], "en-US");
  EXPECT_EQ(run.calls("makeTranscriber").at(0)["volatileResults"], true);
}

TEST(AnalyzerSession, JoinsFinalTextsExactlyAsDelivered) {
  const Json results = {
      {{"ms", 100}, {"text", "A"}},
      {{"ms", 150}, {"text", "AB"}},
      {{"ms", 200}, {"text", "AB"}, {"final", true}},
      {{"ms", 250}, {"text", "C"}},
      {{"ms", 300}, {"text", "D"}, {"final", true}},
      {{"ms", 350}, {"text", ""}, {"final", true}},
      {{"ms", 400}, {"text", " tail"}},
  };
  SimRun run(scenarioWith({{"transcriber", transcriber({{"results", results}})}}));
  auto& host = run.host();
  host.writeLine(R"({"cmd":"start"})");
  std::vector<Json> events;
  // The scripted results run on the analyzer's clock, not on audio, so on a loaded machine they
  // may come before "listening", all of them even: the stop waits for both, and only the
  // results' own order is checked.
  const auto last =
      host.readUntil(seenAll({isEvent("state", "listening"),
                              [](const Json& e) { return e.value("text", "") == "ABD tail"; }}),
                     kHangGuard, &events);
  ASSERT_TRUE(last);
  events.push_back(*last);
  host.writeLine(R"({"cmd":"stop"})");
  const auto rest = host.readAll();
  EXPECT_EQ(host.waitForExit(), 0);
  Lines lines = describeAll(events);
  std::erase(lines, "state listening");
  EXPECT_EQ(lines, (Lines{"ready", "state preparing", "partial A", "partial AB", "partial AB",
                          "partial ABC", "partial ABD", "partial ABD", "partial ABD tail"}));
  // A non-final tail that nothing replaced is part of the final text.
  EXPECT_EQ(describeAll(rest), (Lines{"state finalizing", "final ABD tail"}));
}

TEST(AnalyzerSession, StopWaitsForTheResultsToEndAfterFinalizing) {
  struct Case {
    const char* what;
    Json fields;
    Lines ending;
    bool waitsFullFiveSeconds;
  };
  const std::vector<Case> cases = {
      {"results end after finalize returned",
       {{"results", {{{"after", "finalize"}, {"ms", 10}, {"text", "done"}, {"final", true}}}}},
       {"state finalizing", "partial done", "final done"},
       false},
      {"finalize fails: no error, the wait still runs",
       {{"finalizeError", "oops"},
        {"results", {{{"after", "finalize"}, {"ms", 10}, {"text", "done"}, {"final", true}}}}},
       {"state finalizing", "partial done", "final done"},
       false},
      {"the results ended while finalize was still running: the end is remembered",
       {{"finalizeMs", 300},
        {"endAfterFinalize", false},
        {"results",
         {{{"after", "finalize"}, {"ms", 0}, {"text", "done"}, {"final", true}},
          {{"after", "finalize"}, {"ms", 10}, {"end", true}}}}},
       {"state finalizing", "partial done", "final done"},
       false},
      {"the results never end: the time limit",
       {{"endAfterFinalize", false}},
       {"state finalizing", "final "},
       true},
      {"the results fail after the stop: no error line",
       {{"endAfterFinalize", false},
        {"results",
         {{{"after", "start"}, {"ms", 50}, {"text", "so far"}},
          {{"after", "finalized"}, {"ms", 50}, {"error", "gone"}}}}},
       {"state finalizing", "final so far"},
       false},
  };
  for (const auto& c : cases) {
    SimRun run(scenarioWith({{"transcriber", transcriber(c.fields)}}));
    auto& host = run.host();
    host.writeLine(R"({"cmd":"start"})");
    ASSERT_TRUE(host.readUntil(isEvent("state", "listening"))) << c.what;
    std::this_thread::sleep_for(200ms);
    const Ending ending = stopAndReadEnding(host, /*closeInput=*/false);
    EXPECT_EQ(ending.lines, c.ending) << c.what;
    expectWaitedFullBound(ending, c.waitsFullFiveSeconds, c.what);
  }
}

TEST(AnalyzerSession, StopBeforeStartOrDuringTheDownloadEndsAfterTheTimeLimit) {
  // Before start: nothing to finalize and nothing that could end the wait.
  SimRun early(scenarioWith({}));
  ASSERT_TRUE(early.host().readUntil(isEvent("ready")));
  const Ending ending = stopAndReadEnding(early.host(), /*closeInput=*/false);
  EXPECT_EQ(ending.lines, (Lines{"state finalizing", "final "}));
  expectWaitedFullBound(ending, /*fullBound=*/true, "before start");

  // During a slow download: start goes on meanwhile and may still write its own lines.
  SimRun downloading(scenarioWith(
      {{"transcriber",
        transcriber({{"assetStatus", "supported"},
                     {"installationRequest",
                      {{"progress", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}}, {"stepMs", 2000}}}})}}));
  auto& host = downloading.host();
  host.writeLine(R"({"cmd":"start"})");
  ASSERT_TRUE(host.readUntil(isEvent("state", "downloading")));
  const auto stoppedAt = std::chrono::steady_clock::now();
  host.writeLine(R"({"cmd":"stop"})");
  std::vector<Json> events;
  const auto final = host.readUntil(isEvent("final"), kHangGuard, &events);
  ASSERT_TRUE(final);
  EXPECT_EQ((*final)["text"], "");
  // The download would take 12 s more: the stop's own bound ends the wait.
  EXPECT_GE(std::chrono::steady_clock::now() - stoppedAt, 4500ms) << "during the download";
  EXPECT_EQ(host.waitForExit(), 0);
  const Lines lines = describeAll(events);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "state finalizing"), lines.end());
}

TEST(AnalyzerSession, CancelEndsAtOnceInEveryPhase) {
  // The analyzer fails the moment it is cancelled, and the cancellation takes long enough for
  // that failure to reach the session before "cancelled" is written: it must be ignored.
  const Json cancelledResults = {{{"after", "cancel"}, {"ms", 0}, {"error", "cancelled"}}};
  const Json failingCancel = {{"results", cancelledResults}, {"cancelMs", 500}};
  struct Case {
    const char* what;
    Json fields;
    std::function<bool(const Json&)> sendAfter;  // none: before "start"
    bool endOfInput;
  };
  const std::vector<Case> cases = {
      {"before start", {}, nullptr, false},
      {"while downloading",
       {{"assetStatus", "supported"},
        {"installationRequest", {{"progress", {0.1, 0.2}}, {"stepMs", 3000}}}},
       isEvent("state", "downloading"),
       false},
      {"while listening", failingCancel, isEvent("state", "listening"), false},
      {"end of input while listening", failingCancel, isEvent("state", "listening"), true},
  };
  for (const auto& c : cases) {
    SimRun run(scenarioWith({{"transcriber", transcriber(c.fields)}}));
    auto& host = run.host();
    ASSERT_TRUE(host.readUntil(isEvent("ready"))) << c.what;
    if (c.sendAfter) {
      host.writeLine(R"({"cmd":"start"})");
      ASSERT_TRUE(host.readUntil(c.sendAfter)) << c.what;
    }
    if (c.endOfInput) {
      host.closeInput();
    } else {
      host.writeLine(R"({"cmd":"cancel"})");
    }
    const Lines rest = describeAll(host.readAll());
    EXPECT_EQ(host.waitForExit(), 0) << c.what;
    ASSERT_FALSE(rest.empty()) << c.what;
    EXPECT_EQ(rest.back(), "state cancelled") << c.what;
    for (const auto& line : rest) {
      EXPECT_EQ(line.find("error"), std::string::npos) << c.what << ": " << line;
      EXPECT_NE(line, "state finalizing") << c.what;
    }
  }
}

TEST(AnalyzerSession, FeedsConvertedAudioToTheAnalyzerAndLevelsToTheHost) {
  // 48 kHz in, 16 kHz out: everything captured reaches the analyzer, the resampler's tail too.
  // The microphone falls quiet after its second of tone, so that no buffer is still on its way
  // when "stop" comes, however slowly a loaded machine runs the session.
  SimRun run(scenarioWith(
      {{"audio",
        {{"segments", {{{"tone", {{"hz", 440}, {"amplitude", 0.5}}}, {"seconds", 1.0}}}},
         {"then", "end"}}}}));
  auto& host = run.host();
  host.writeLine(R"({"cmd":"start"})");
  ASSERT_TRUE(host.readUntil(isEvent("state", "listening")));
  // The tone has all reached the tap once the level events stop: waiting for that instead of a
  // fixed time holds where a loaded sanitizer build captures far slower than real time (20480
  // frames in 2 s was seen).
  std::vector<Json> events;
  while (auto level = host.readUntil(isEvent("level"), 1500ms, &events)) {
    events.push_back(std::move(*level));
  }
  host.writeLine(R"({"cmd":"stop"})");
  for (auto& event : host.readAll()) events.push_back(std::move(event));
  EXPECT_EQ(host.waitForExit(), 0);
  const auto meter = levels(events);
  ASSERT_FALSE(meter.empty());
  EXPECT_GT(meter.front()["value"].get<double>(), 0.8);  // -6 dBFS tone
  const auto captured = run.calls("removeTap").at(0)["frames"].get<double>();
  const auto analysed = run.calls("inputEnded").at(0)["frames"].get<double>();
  EXPECT_EQ(captured, 48000.0);
  EXPECT_NEAR(analysed, captured / 3, 8.0);
  EXPECT_EQ(run.calls("inputEnded").at(0)["sampleRate"], 16000.0);
}

TEST(AnalyzerSession, WithoutAConverterLevelsStillFlowButNoAudioIsAnalysed) {
  SimRun run(scenarioWith({{"converter", {{"fail", true}}},
                           {"audio", {{"segments", {{{"constant", 0.1}, {"seconds", 5}}}}}}}));
  auto& host = run.host();
  host.writeLine(R"({"cmd":"start"})");
  ASSERT_TRUE(host.readUntil(isEvent("state", "listening")));
  ASSERT_TRUE(host.readUntil(isEvent("level")));
  host.writeLine(R"({"cmd":"stop"})");
  host.readAll();
  EXPECT_EQ(host.waitForExit(), 0);
  EXPECT_EQ(run.calls("inputEnded").at(0)["frames"], 0);
}

}  // namespace
}  // namespace nelo::test
