#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/linux/pocketsphinx/dictation_keeper.h"
#include "platform/linux/pocketsphinx/pocketsphinx_decoder.h"
#include "platform/speech_transcription.h"

namespace nelo {

// How long an utterance may run. The decoder's memory grows with the utterance it decodes, by
// about 0.5 MB a second of speech and 1.1 MB a second of babble, and so does the time its
// closing passes take at "stop"; speech that never pauses for long enough to end an utterance (a
// television, a room full of talk) would grow both without end. Once an utterance has held
// `pauseSoughtAfter` samples of speech, it ends at the first step where the decoder's best path
// ends in `shortestPause` samples of silence (shorter than the pause the voice activity detector
// waits for; a shorter one is often a consonant's closure inside a word, and cutting there split
// words), and after `longest` samples wherever it is.
struct UtteranceBounds {
  size_t pauseSoughtAfter = 16000 * 10;
  size_t longest = 16000 * 15;
  size_t shortestPause = 16000 / 5;
};

// Cuts the audio into utterances where the speaker pauses, and reports what the decoder hears:
// a volatile result whenever the hypothesis changes (at most one per volatileInterval of
// audio), and a final result when the utterance ends. The host joins final texts with nothing
// in between, so every text after a non-empty final one starts with its own space.
class UtteranceTracker {
 public:
  using Report = std::function<void(const TranscriptionResult&)>;

  static constexpr size_t kSampleRate = 16000;
  // How much audio goes to the decoder between two looks at its state: the end-pointer and
  // the volatile results move in these steps.
  static constexpr size_t kStepSamples = kSampleRate / 20;
  static constexpr size_t kVolatileIntervalSamples = kSampleRate * 15 / 100;

  // The keeper, when there is one, hears every utterance's audio and final words.
  UtteranceTracker(PocketSphinxDecoder& decoder, Report report, DictationKeeper* keeper = nullptr,
                   UtteranceBounds bounds = {});

  MaybeError begin();
  MaybeError feed(std::span<const int16_t> samples);
  // The end of the input: closes the utterance in progress with its final result.
  MaybeError finish();

 private:
  MaybeError step(std::span<const int16_t> samples);
  // Ends the utterance; `speechGoesOn` when the detector still hears speech (a bound ended it).
  MaybeError closeUtterance(bool speechGoesOn);
  void reportVolatile(const std::string& hypothesis);
  std::string withSeparator(const std::string& hypothesis) const;

  // Whether the utterance has run long enough to end without the detector's pause.
  bool runsTooLong() const;

  PocketSphinxDecoder& decoder_;
  Report report_;
  DictationKeeper* keeper_;
  const UtteranceBounds bounds_;
  bool speechStarted_ = false;  // the detector has heard speech in this utterance
  size_t speechSamples_ = 0;    // fed to this utterance since the detector heard speech
  bool volatileSent_ = false;   // this utterance has shown a volatile text
  std::string lastVolatile_;
  size_t samplesSinceVolatile_ = kVolatileIntervalSamples;
  bool spokenBefore_ = false;  // an earlier final text was not empty
};

// Float samples in [-1, 1] as PocketSphinx's 16-bit samples, clipped.
void toInt16(std::span<const float> from, std::vector<int16_t>& to);

}  // namespace nelo
