// Hosts that read their output late or slowly, through a small pipe, maybe a non-blocking one:
// the engine hears all of the recording, as for a host that reads at once, writes whole lines
// only, and its final holds every word it heard. What it heard is what it kept: the test turns
// keeping on, which stores the audio the decoder took and the words it found in it.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <thread>

#include "heard_as_said.h"
#include "kept_dictation.h"
#include "model_fixtures.h"
#include "own_microphone.h"
#include "pulse_fixture.h"
#include "recordings.h"
#include "support/event_lines.h"
#include "support/host_process.h"

namespace nelo::test {
namespace {

// About six seconds and twenty words.
const Recording& kRecording = libriVox()[0];

enum class Reading {
  atOnce,  // reads every line as it comes
  late,    // reads nothing from "listening" until after "stop", its output pipe full meanwhile
  slowly,  // reads a line every tenth of a second throughout
};

struct HostCase {
  const char* name;
  Reading reading;
  HostProcess::Options options;
};

struct Dictation {
  std::vector<Json> events;
  int status = -1;
  KeptDictation kept;
  std::vector<float> serverCopy;  // what the server's capture source gave meanwhile
};

class SlowHostTest : public PulseServerTest {
 protected:
  void SetUp() override {
    PulseServerTest::SetUp();
    if (HasFatalFailure()) return;
    microphone_ = std::make_unique<OwnMicrophone>(server());
  }

  // The recording while listening, then "stop", read as the case says. Every dictation starts
  // from the model's own cepstral mean, so that each hears the recording alike.
  Dictation dictate(const HostCase& host) {
    TempDir data;
    // Keeping on: the engine keeps the audio it decoded and the words it heard in it.
    const fs::path keeping = data.path() / "data" / "nelo-speech" / "dictations" / "en-US";
    fs::create_directories(keeping);
    HostProcess::Options options = host.options;
    options.args = {"--device", microphone_->uid()};
    options.env = {{"PULSE_SERVER", server()},
                   {"XDG_DATA_HOME", (data.path() / "data").string()},
                   {"XDG_CACHE_HOME", (data.path() / "cache").string()}};
    HostProcess engine(NELO_SPEECH_EXECUTABLE, options);
    Dictation dictation;
    engine.writeLine(R"({"cmd":"start"})");
    const auto listening = engine.readUntil(isEvent("state", "listening"), 20s, &dictation.events);
    EXPECT_TRUE(listening) << "never listening";
    if (!listening) return dictation;
    dictation.events.push_back(*listening);

    if (host.reading == Reading::late) engine.fillOutput();
    std::atomic<bool> played = false;
    std::vector<float> serverCopy;
    std::thread player([&] {
      serverCopy = microphone_->playRecorded(kRecording.file, 300ms);
      played = true;
    });
    if (host.reading == Reading::slowly) {
      while (!played) readOneSlowly(engine, dictation);
    }
    player.join();
    dictation.serverCopy = std::move(serverCopy);
    engine.writeLine(R"({"cmd":"stop"})");
    const auto hangBound = std::chrono::steady_clock::now() + kHangBound;
    while (std::chrono::steady_clock::now() < hangBound) {
      if (host.reading == Reading::slowly) {
        if (!readOneSlowly(engine, dictation) && engine.outputEnded()) break;
      } else if (auto event = engine.readEvent(1s)) {
        dictation.events.push_back(std::move(*event));
      } else if (engine.outputEnded()) {
        break;
      }
    }
    dictation.status = engine.waitForExit();
    dictation.kept = keptDictation(keeping);
    return dictation;
  }

  // False when there was no line to read.
  static bool readOneSlowly(HostProcess& engine, Dictation& dictation) {
    auto event = engine.readEvent(100ms);
    if (event) dictation.events.push_back(std::move(*event));
    std::this_thread::sleep_for(100ms);
    return event.has_value();
  }

  std::unique_ptr<OwnMicrophone> microphone_;
};

// Whole lines only (HostProcess fails the test on any other), one terminal line and it last:
// the final text.
std::string finalText(const Dictation& dictation) {
  EXPECT_EQ(dictation.status, 0);
  size_t terminal = 0;
  for (const auto& event : dictation.events) {
    if (isEvent("final")(event) || isEvent("error")(event) ||
        isEvent("state", "cancelled")(event)) {
      ++terminal;
    }
  }
  EXPECT_EQ(terminal, 1u) << testing::PrintToString(describeAll(dictation.events));
  if (dictation.events.empty() || !isEvent("final")(dictation.events.back())) {
    ADD_FAILURE() << "no final at the end";
    return {};
  }
  return dictation.events.back()["text"];
}

// Lower-case words without the punctuation the formatter writes around them.
std::vector<std::string> bareWords(const std::string& text) {
  std::vector<std::string> words;
  for (auto word : wordsOf(text)) {
    std::erase_if(word, [](unsigned char c) { return std::ispunct(c) && c != '\''; });
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

TEST_F(SlowHostTest, TheFinalHoldsTheSameWordsHoweverTheHostReads) {
  const std::vector<HostCase> hosts = {
      {"at once", Reading::atOnce, {}},
      {"late, 4 KiB pipe", Reading::late, {.outputPipeSize = 4096, .fillableOutput = true}},
      {"late, 64 KiB pipe", Reading::late, {.outputPipeSize = 65536, .fillableOutput = true}},
      {"late, 4 KiB non-blocking pipe",
       Reading::late,
       {.outputPipeSize = 4096, .nonBlockingOutput = true, .fillableOutput = true}},
      {"slowly, 4 KiB non-blocking pipe",
       Reading::slowly,
       {.outputPipeSize = 4096, .nonBlockingOutput = true, .readChunk = 64}},
  };
  for (const auto& host : hosts) {
    SCOPED_TRACE(host.name);
    const Dictation dictation = dictate(host);
    const std::string text = finalText(dictation);
    // Not the words themselves: each dictation hears the recording from another point of the
    // capture's fragments (PipeWire starts playback on 1024-frame boundaries of its 48 kHz
    // clock, at another phase of the 16 kHz samples), which turns a few words into others. But
    // every sample the server gave, and every word found in them. The server's own copy is the
    // measure, not the file: PipeWire drops a moment now and then on a loaded machine, for
    // every client alike.
    EXPECT_TRUE(heardWhole(dictation.kept.audio, dictation.serverCopy));
    EXPECT_EQ(bareWords(text), bareWords(dictation.kept.words));
    // And heard as speech: the recording's words, but for the few that the phase, or a moment
    // the server dropped, changes (6 of its 22 are usually wrong, 7 after such a moment).
    EXPECT_TRUE(heardAsSaid(kRecording.reference, text, 8));
  }
}

}  // namespace
}  // namespace nelo::test
