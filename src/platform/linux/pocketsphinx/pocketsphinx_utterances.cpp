/*
 * Cuts a stream of samples into utterances and reports their text, first as volatile guesses, then
 * as a final result. begin() opens the decoder's first utterance, feed() closes and reopens
 * utterances as speech stops or runs long, and finish() closes the last one without opening
 * another.
 */
#include "platform/linux/pocketsphinx/pocketsphinx_utterances.h"

#include <algorithm>
#include <cmath>

namespace nelo {

UtteranceTracker::UtteranceTracker(PocketSphinxDecoder& decoder, Report report,
                                   DictationKeeper* keeper, UtteranceBounds bounds)
    : decoder_(decoder), report_(std::move(report)), keeper_(keeper), bounds_(bounds) {}

MaybeError UtteranceTracker::begin() {
  return decoder_.startUtterance();
}

MaybeError UtteranceTracker::feed(std::span<const int16_t> samples) {
  while (!samples.empty()) {
    const size_t count = std::min(samples.size(), kStepSamples);
    if (auto error = step(samples.first(count))) return error;
    samples = samples.subspan(count);
  }
  return std::nullopt;
}

MaybeError UtteranceTracker::step(std::span<const int16_t> samples) {
  if (auto error = decoder_.process(samples)) return error;
  if (keeper_) keeper_->hear(samples);
  samplesSinceVolatile_ += samples.size();

  const bool inSpeech = decoder_.inSpeech();
  if (inSpeech) speechStarted_ = true;
  // Silence before the first speech is decoded but does not count towards the utterance's length.
  if (!speechStarted_) return std::nullopt;
  speechSamples_ += samples.size();
  if (!inSpeech || runsTooLong()) {
    if (auto error = closeUtterance(inSpeech)) return error;
    return decoder_.startUtterance();
  }
  reportVolatile(decoder_.hypothesis());
  return std::nullopt;
}

// Past pauseSoughtAfter a pause of shortestPause is enough to cut; at longest the cut comes even
// in mid-word. The decoder gives seconds, the bounds are in samples.
bool UtteranceTracker::runsTooLong() const {
  if (speechSamples_ >= bounds_.longest) return true;
  return speechSamples_ >= bounds_.pauseSoughtAfter &&
         decoder_.silenceEndingBestPath() * double(kSampleRate) >= double(bounds_.shortestPause);
}

void UtteranceTracker::reportVolatile(const std::string& hypothesis) {
  // A skipped text leaves the count running, so a change after a long unchanged stretch is
  // reported at once.
  if (hypothesis == lastVolatile_ || samplesSinceVolatile_ < kVolatileIntervalSamples) return;
  lastVolatile_ = hypothesis;
  samplesSinceVolatile_ = 0;
  volatileSent_ = true;
  report_({withSeparator(hypothesis), false});
}

MaybeError UtteranceTracker::finish() {
  return closeUtterance(false);
}

MaybeError UtteranceTracker::closeUtterance(bool speechGoesOn) {
  if (auto error = decoder_.endUtterance()) return error;
  // Read only after endUtterance(), whose closing passes may change the text.
  const std::string hypothesis = decoder_.hypothesis();
  if (keeper_) keeper_->utteranceEnded(hypothesis, speechGoesOn);
  // A final result also clears a volatile text that the closing passes took back.
  if (!hypothesis.empty() || volatileSent_) {
    report_({withSeparator(hypothesis), true});
    if (!hypothesis.empty()) spokenBefore_ = true;
  }
  speechStarted_ = false;
  speechSamples_ = 0;
  volatileSent_ = false;
  lastVolatile_.clear();
  // A full interval, so the next utterance's first words need not wait.
  samplesSinceVolatile_ = kVolatileIntervalSamples;
  return std::nullopt;
}

// The space leads: "hello" then "world" are reported as "hello" and " world".
std::string UtteranceTracker::withSeparator(const std::string& hypothesis) const {
  if (hypothesis.empty() || !spokenBefore_) return hypothesis;
  return " " + hypothesis;
}

void toInt16(std::span<const float> from, std::vector<int16_t>& to) {
  to.resize(from.size());
  std::transform(from.begin(), from.end(), to.begin(), [](float sample) {
    // Clamping first keeps the cast within int16_t: 1.5 becomes 32767, -1.5 becomes -32767.
    const float scaled = std::nearbyint(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
    return int16_t(scaled);
  });
}

}  // namespace nelo
