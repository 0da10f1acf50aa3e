// Where the utterance tracker ends utterances that the voice activity detector never would: the
// decoder's memory and its closing passes grow with an utterance, so speech without a pause must
// still come in pieces of bounded length, cut where the speech pauses if it does at all.
#include "platform/linux/pocketsphinx/pocketsphinx_utterances.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kept_dictation.h"
#include "model_fixtures.h"
#include "platform/linux/pocketsphinx/dictation_keeper.h"
#include "platform/linux/pocketsphinx/model_catalogue.h"
#include "recordings.h"

namespace nelo {
namespace {

using namespace nelo::test;

constexpr size_t kRate = UtteranceTracker::kSampleRate;

// Speech as a room full of talk gives it: three readings at once, with no pause anywhere.
std::vector<int16_t> babble(double seconds) {
  std::vector<int16_t> speech;
  for (const auto& recording : libriVox()) {
    const auto samples = readSamples(recording.file);
    speech.insert(speech.end(), samples.begin(), samples.end());
  }
  std::vector<int16_t> mixed(size_t(seconds * kRate));
  for (size_t i = 0; i < mixed.size(); ++i) {
    int sum = 0;
    for (size_t voice = 0; voice < 3; ++voice)
      sum += speech[(i + voice * speech.size() / 3) % speech.size()];
    mixed[i] = int16_t(std::clamp(sum / 2, -32767, 32767));
  }
  return mixed;
}

// The samples fed when each final result came, fed as the analyzer feeds them.
std::vector<size_t> finalsAt(const std::vector<int16_t>& samples, UtteranceBounds bounds) {
  const auto catalogue = ModelCatalogue::scan({kSystemModels, std::nullopt});
  const InstalledModel* model = catalogue.find("en-US");
  EXPECT_NE(model, nullptr);
  if (!model) return {};
  auto decoder = PocketSphinxDecoder::load(*model, {});
  EXPECT_TRUE(decoder.ok());
  if (!decoder.ok()) return {};
  size_t fed = 0;
  std::vector<size_t> finals;
  UtteranceTracker tracker(
      *decoder.value(),
      [&](const TranscriptionResult& result) {
        if (result.isFinal) finals.push_back(fed);
      },
      nullptr, bounds);
  EXPECT_EQ(tracker.begin(), std::nullopt);
  for (size_t at = 0; at < samples.size(); at += 800) {
    const size_t count = std::min<size_t>(800, samples.size() - at);
    fed = at + count;
    EXPECT_EQ(tracker.feed({samples.data() + at, count}), std::nullopt);
  }
  EXPECT_EQ(tracker.finish(), std::nullopt);
  return finals;
}

TEST(UtteranceTracker, SpeechWithoutAPauseComesInUtterancesOfBoundedLength) {
  const auto finals = finalsAt(babble(6), {.pauseSoughtAfter = kRate, .longest = 2 * kRate});
  ASSERT_GE(finals.size(), 3u);
  size_t previous = 0;
  for (const size_t at : finals) {
    // Counted from the detector's start of speech, which takes a tenth of a second of it, and
    // checked once a step.
    EXPECT_LE(at - previous, 2 * kRate + kRate / 10 + UtteranceTracker::kStepSamples)
        << "final at " << at;
    previous = at;
  }
}

TEST(UtteranceTracker, ALongUtteranceEndsAtAPauseTooShortForTheDetector) {
  const auto talk = babble(5);
  const size_t half = talk.size() / 2;
  const size_t gap = kRate / 4;  // the detector ends an utterance after 0.3 s
  std::vector<int16_t> samples(talk.begin(), talk.begin() + half);
  samples.resize(half + gap, 0);
  samples.insert(samples.end(), talk.begin() + half, talk.end());

  EXPECT_EQ(finalsAt(samples, {}).size(), 1u) << "the detector alone ends no utterance there";
  const auto finals = finalsAt(samples, {.pauseSoughtAfter = kRate, .longest = 30 * kRate});
  ASSERT_EQ(finals.size(), 2u);
  // Within the pause (a step later at most), not at a shorter silence the decoder hears in the
  // babble.
  EXPECT_GT(finals[0], half);
  EXPECT_LE(finals[0], half + gap + UtteranceTracker::kStepSamples);
}

// What a television or a room says keeps no better when the tracker cuts it into pieces: speech
// that runs as long as an utterance the keeper would refuse is not kept in pieces either.
TEST(DictationKeeper, KeepsSpeechTheTrackerCutWholeOrNotAtAll) {
  TempDir kept;
  InstalledModel model;
  model.tag = "en-US";
  fs::create_directory(kept.path() / "en-US");
  const auto seconds = [](double length) {
    return std::vector<int16_t>(size_t(length * kRate), 1000);
  };
  auto keeper = DictationKeeper::forModel(kept.path(), model);
  ASSERT_TRUE(keeper);
  // 12 s and 12 s more: kept, both pieces.
  keeper->hear(seconds(12));
  keeper->utteranceEnded("go forward", true);
  keeper->hear(seconds(12));
  keeper->utteranceEnded("ten meters");
  // 12 s, 12 s and 12 s: too long together, none of it kept.
  for (const char* words : {"forward", "ten", "go"}) {
    keeper->hear(seconds(12));
    keeper->utteranceEnded(words, words != std::string("go"));
  }
  // A pause ended it: what follows is kept again.
  keeper->hear(seconds(2));
  keeper->utteranceEnded("meters");
  keeper->save();
  const auto dictation = keptDictation(kept.path() / "en-US");
  EXPECT_EQ(dictation.words, "go forward ten meters meters");
  EXPECT_EQ(dictation.audio.size(), size_t(26 * kRate));
}

}  // namespace
}  // namespace nelo
