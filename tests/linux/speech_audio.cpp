/*
 * Feeds buffers through the resampler and joins its output into one run of samples, then scores
 * such a run against a reference by level and by error.
 */
#include "speech_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/soxr/soxr_converter.h"

namespace nelo::test {

std::vector<float> convertToMono16k(const std::vector<std::shared_ptr<const PcmBuffer>>& buffers) {
  std::vector<float> mono;
  if (buffers.empty()) return mono;
  const AudioFormat target{kSpeechRate, 1, SampleFormat::float32};
  // The first buffer's format sets up the converter, so the others must share it.
  auto converter = SoxrConverter::make(buffers.front()->format(), target);
  EXPECT_TRUE(converter);
  if (!converter) return mono;
  auto output = PcmBuffer::make(target, 8192);
  auto take = [&] {
    const float* samples = output->floatChannelData()[0];
    mono.insert(mono.end(), samples, samples + output->frameLength());
  };
  for (const auto& buffer : buffers) {
    bool given = false;
    MaybeError error;
    converter->convert(*output, error, [&](uint32_t, ConverterInputStatus& status) {
      // A second request within one call gets noDataNow rather than an end of stream, which leaves
      // the stream open for the next buffer.
      if (given) {
        status = ConverterInputStatus::noDataNow;
        return std::shared_ptr<const PcmBuffer>();
      }
      given = true;
      status = ConverterInputStatus::haveData;
      return buffer;
    });
    EXPECT_FALSE(error);
    take();
  }
  for (;;) {
    MaybeError error;
    converter->drain(*output, error);
    EXPECT_FALSE(error);
    if (error || output->frameLength() == 0) break;
    take();
  }
  return mono;
}

Match compare(const std::vector<float>& signal, size_t offset,
              const std::vector<float>& reference) {
  double cross = 0;
  double power = 0;
  double difference = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    // Samples past the signal's end count as silence, so a short signal scores worse instead of
    // being read out of bounds.
    const double s = offset + i < signal.size() ? signal[offset + i] : 0.0;
    cross += s * reference[i];
    power += double(reference[i]) * reference[i];
    difference += (s - reference[i]) * (s - reference[i]);
  }
  Match match;
  match.gain = power > 0 ? cross / power : 0;
  // A signal at half the reference's level has gain 0.5 and a difference of a quarter of the
  // power: 10 * log10(4), about 6 dB. The floor keeps an exact match from dividing by zero.
  match.snrDb = 10 * std::log10(power / std::max(difference, 1e-30));
  return match;
}

}  // namespace nelo::test
