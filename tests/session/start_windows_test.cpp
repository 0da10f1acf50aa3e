// "stop" and "cancel" landing inside start's steps, on the simulator: its scripted pauses hold
// start in each step while the command comes, and its journal shows what the platform was asked.
#include <gtest/gtest.h>

#include "session/start_windows.h"

namespace nelo::test {
namespace {

// The pause that holds start inside the window, and results that answer the end of the audio.
Json pausedIn(const StartWindow& window) {
  Json scenario = {
      {"transcriber",
       {{"supported", {{"en-US", "en-US"}}},
        {"results", {{{"after", "finalize"}, {"ms", 0}, {"text", "heard"}, {"final", true}}}}}},
      {"recognizer",
       {{"results", {{{"after", "endAudio"}, {"ms", 0}, {"text", "heard"}, {"final", true}}}}}}};
  const auto pause = double(kWindowPause.count());
  if (window.call == "analyzerStart") scenario["transcriber"]["startMs"] = pause;
  if (window.call == "recognitionTask") scenario["recognizer"]["taskMs"] = pause;
  if (window.call == "prepare") scenario["engine"]["prepareMs"] = pause;
  if (window.call == "start") scenario["engine"]["startMs"] = pause;
  return scenario;
}

class StartWindows : public testing::TestWithParam<StartWindow> {};

TEST_P(StartWindows, AStopInsideEndsWithWhatWasHeard) {
  SessionRun run(GetParam().backend, pausedIn(GetParam()), kWaitForever);
  expectCommandInsideWindow(
      run, GetParam(), "stop",
      Lines{"state preparing", "state finalizing", "partial heard", "final heard"});
}

TEST_P(StartWindows, ACancelInsideEndsAtOnce) {
  SessionRun run(GetParam().backend, pausedIn(GetParam()), kWaitForever);
  expectCommandInsideWindow(run, GetParam(), "cancel", Lines{"state preparing", "state cancelled"});
}

INSTANTIATE_TEST_SUITE_P(Simulator, StartWindows, testing::ValuesIn(startWindows()),
                         [](const auto& window) { return std::string(window.param.name); });

}  // namespace
}  // namespace nelo::test
