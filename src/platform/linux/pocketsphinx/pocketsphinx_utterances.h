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
  UtteranceTracker(PocketSphinxDecoder& decoder, Report report, DictationKeeper* keeper = nullptr);

  MaybeError begin();
  MaybeError feed(std::span<const int16_t> samples);
  // The end of the input: closes the utterance in progress with its final result.
  MaybeError finish();

 private:
  MaybeError step(std::span<const int16_t> samples);
  MaybeError closeUtterance();
  void reportVolatile(const std::string& hypothesis);
  std::string withSeparator(const std::string& hypothesis) const;

  PocketSphinxDecoder& decoder_;
  Report report_;
  DictationKeeper* keeper_;
  bool speechStarted_ = false;  // the detector has heard speech in this utterance
  bool volatileSent_ = false;   // this utterance has shown a volatile text
  std::string lastVolatile_;
  size_t samplesSinceVolatile_ = kVolatileIntervalSamples;
  bool spokenBefore_ = false;  // an earlier final text was not empty
};

// Float samples in [-1, 1] as PocketSphinx's 16-bit samples, clipped.
void toInt16(std::span<const float> from, std::vector<int16_t>& to);

}  // namespace nelo
