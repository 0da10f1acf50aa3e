#pragma once

#include <memory>
#include <utility>

#include "linux/model_fixtures.h"
#include "platform/linux/pocketsphinx_recognition.h"
#include "platform/linux/pocketsphinx_transcription.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_recognition.h"
#include "platform/sim/sim_transcription.h"
#include "platform/sim/timeline.h"

namespace nelo::test {

// The two implementations of the speech contracts that the contract suites run against, each
// able to say when nothing more can come from the objects a test has let go of.

// PocketSphinx with Debian's English acoustic model and a vocabulary of three words, which
// loads in a fraction of the time the whole language takes; no audio server is needed.
class LinuxSpeech {
 public:
  static constexpr const char* kName = "Linux";

  LinuxSpeech() {
    const fs::path model = models_.path() / "en-US";
    fs::create_directories(model);
    fs::create_directory_symlink(kDebianEnglish / "en-us", model / "acoustic");
    writeFile(model / "words.dict", "go G OW\nforward F AO R W ER D\nstop S T AA P\n");
    writeFile(model / "words.lm",
              "\\data\\\nngram 1=5\n\n\\1-grams:\n-0.6990 </s>\n-99 <s>\n-0.6990 go\n"
              "-0.6990 forward\n-0.6990 stop\n\n\\end\\\n");
  }

  std::unique_ptr<SpeechTranscription> transcription() {
    return makePocketSphinxTranscription({models_.path(), std::nullopt}, AnalyzerSettings{});
  }
  std::unique_ptr<SpeechRecognition> recognition() {
    return makePocketSphinxRecognition({models_.path(), std::nullopt}, AnalyzerSettings{});
  }
  // Analyzers and tasks wait for their threads when they are destroyed.
  void settle() {}

 private:
  TempDir models_;
};

// The simulator with results scripted on every anchor the sessions can reach.
class SimSpeech {
 public:
  static constexpr const char* kName = "Simulator";

  std::unique_ptr<SpeechTranscription> transcription() {
    return std::make_unique<sim::SimTranscription>(scenario_, journal_);
  }
  std::unique_ptr<SpeechRecognition> recognition() {
    return std::make_unique<sim::SimRecognition>(scenario_, journal_);
  }
  // Scripted results play on timeline threads of their own.
  void settle() { sim::waitForTimelines(); }

 private:
  sim::Scenario scenario_{sim::Json::parse(R"({
    "version": 1,
    "transcriber": {"results": [
      {"after": "start", "ms": 0, "text": "go"},
      {"after": "finalize", "ms": 0, "text": "go forward", "final": true}]},
    "recognizer": {"results": [
      {"after": "endAudio", "ms": 5, "text": "go forward", "final": true}]}
  })")};
  sim::Journal journal_;
};

}  // namespace nelo::test
