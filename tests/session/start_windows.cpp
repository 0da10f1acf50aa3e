/*
 * Drives one dictation into a chosen step of start, lands a stop or a cancel there, and judges the
 * outcome twice: by the lines the host heard, then by the order of the platform's calls. The table
 * says which call to wait for, and the helpers turn the journal into positions that can be
 * compared. The journal is read once every operation has returned, since start may still be taking
 * capture down when the end is reported.
 */
#include "session/start_windows.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nelo::test {

namespace {

// The position of the last of `names` in `calls`, or -1.
long lastOf(const std::vector<std::string>& calls, const std::vector<std::string>& names) {
  // Signed, so that an empty list starts at -1 and falls straight through.
  for (long i = long(calls.size()) - 1; i >= 0; --i) {
    if (std::find(names.begin(), names.end(), calls[size_t(i)]) != names.end()) return i;
  }
  return -1;
}

bool anyAfter(const std::vector<std::string>& calls, long position, const std::string& name) {
  // The call at the position itself does not count.
  return std::find(calls.begin() + (position + 1), calls.end(), name) != calls.end();
}

}  // namespace

const std::vector<StartWindow>& startWindows() {
  // The names become the names of the test cases, so they must be unique, even where both back
  // ends wait for the same call.
  static const std::vector<StartWindow> windows = {
      {"AnalyzerStarting", Backend::analyzer, "analyzerStart"},
      {"AnalyzerEnginePreparing", Backend::analyzer, "prepare"},
      {"AnalyzerEngineStarting", Backend::analyzer, "start"},
      {"LegacyTaskMaking", Backend::legacy, "recognitionTask"},
      {"LegacyEnginePreparing", Backend::legacy, "prepare"},
      {"LegacyEngineStarting", Backend::legacy, "start"},
  };
  return windows;
}

void expectCommandInsideWindow(SessionRun& run, const StartWindow& window,
                               const std::string& command, const std::optional<Lines>& heard) {
  run.start();
  ASSERT_TRUE(run.awaitCall(window.call)) << "start never reached " << window.call;
  if (command == "stop") {
    run.stop();
  } else {
    run.cancel();
  }
  const Lines lines = run.ending();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "state preparing");
  if (command == "stop") {
    EXPECT_TRUE(lines.back().starts_with("final ")) << lines.back();
  } else {
    EXPECT_EQ(lines.back(), "state cancelled");
  }
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "state listening"), 0);
  if (heard) {
    EXPECT_EQ(lines, *heard);
  }

  ASSERT_TRUE(run.awaitOperations());  // start has returned: nothing more will be asked
  const auto calls = callNames(run.journal());
  SCOPED_TRACE(testing::PrintToString(calls));

  // The end of the audio goes to a recogniser that runs, once, and only when stopping.
  const bool analyzer = window.backend == Backend::analyzer;
  const std::string end = analyzer ? "finalize" : "endAudio";
  const std::string made = analyzer ? "analyzerStart" : "recognitionTask";
  const long ends = std::count(calls.begin(), calls.end(), end);
  EXPECT_EQ(ends, command == "stop" ? 1 : 0);
  if (ends > 0) {
    const long first = std::find(calls.begin(), calls.end(), end) - calls.begin();
    // A held call is journaled twice, so the later entry counts: in {analyzerStart, resumed
    // analyzerStart, finalize} the end, at 2, must come after 1.
    EXPECT_GT(first, lastOf(calls, {made, "resumed " + made}))
        << end << " came before the recogniser ran";
  }

  // Capture never begins unless the recogniser ran before the command came; what it began, it
  // took down again.
  const long tap = lastOf(calls, {"installTap"});
  if (window.call == made) {
    EXPECT_EQ(tap, -1) << "capture began after the end";
  }
  if (tap >= 0) {
    EXPECT_TRUE(anyAfter(calls, tap, "removeTap")) << "the tap outlived the dictation";
  }
  const long started = lastOf(calls, {"start", "resumed start"});
  if (started >= 0) {
    // A stop before "resumed start" is not enough, as the last entry of the start is the one
    // measured from.
    EXPECT_TRUE(anyAfter(calls, started, "stop")) << "the engine outlived the dictation";
  }
}

}  // namespace nelo::test
