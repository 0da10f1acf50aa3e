// The speech contracts on the simulator, with results scripted on every anchor the sessions
// can reach.
#include "contract/speech_contract.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_recognition.h"
#include "platform/sim/sim_transcription.h"
#include "platform/sim/timeline.h"

namespace nelo::test {
namespace {

// Supplies the speech suites with simulator services that play a fixed script. Every make call
// builds a new ScriptedSpeech, creates both services on its scenario and journal, and hands it to
// the rig as the surroundings that outlive them. settle then waits for the timelines that play the
// results.
struct ScriptedSpeech {
  // Final results hang on finalize and endAudio, so a recognition cancelled without endAudio has
  // no final result to play.
  sim::Scenario scenario{sim::Json::parse(R"({
    "version": 1,
    "transcriber": {"results": [
      {"after": "start", "ms": 0, "text": "go"},
      {"after": "finalize", "ms": 0, "text": "go forward", "final": true}]},
    "recognizer": {"results": [
      {"after": "task", "ms": 0, "text": "go"},
      {"after": "task", "ms": 1, "text": "go for"},
      {"after": "endAudio", "ms": 5, "text": "go forward", "final": true}]}
  })")};
  sim::Journal journal;
};

SpeechBackend scripted() {
  return {"Simulator",
          [] {
            auto speech = std::make_shared<ScriptedSpeech>();
            return SpeechRig{
                speech, std::make_unique<sim::SimTranscription>(speech->scenario, speech->journal),
                std::make_unique<sim::SimRecognition>(speech->scenario, speech->journal)};
          },
          // Scripted results play on timeline threads of their own.
          [] { sim::waitForTimelines(); },
          // The script's, whatever was heard.
          "go forward", "go forward"};
}

}  // namespace

// The lambda makes the backend's name the suffix of each test's name.
INSTANTIATE_TEST_SUITE_P(Simulator, SpeechTranscriptionContract, testing::Values(scripted()),
                         [](const auto& instance) { return instance.param.name; });
INSTANTIATE_TEST_SUITE_P(Simulator, SpeechRecognitionContract, testing::Values(scripted()),
                         [](const auto& instance) { return instance.param.name; });

}  // namespace nelo::test
