#pragma once

#include <memory>
#include <vector>

#include "platform/audio_converter.h"

struct soxr;

namespace nelo {

// Converts with libsoxr: channels are mixed (averaged) to the target count, samples changed to
// the target type and resampled to the target rate. Frames that do not fit the output buffer
// are kept for the next call, never dropped.
class SoxrConverter : public AudioConverter {
 public:
  // Null when either format is unusable (no channels or no rate).
  static std::unique_ptr<SoxrConverter> make(const AudioFormat& from, const AudioFormat& to);
  ~SoxrConverter() override;

  ConverterOutputStatus convert(PcmBuffer& output, MaybeError& error,
                                const ConverterInputBlock& input) override;
  ConverterOutputStatus drain(PcmBuffer& output, MaybeError& error) override;
  const AudioFormat& outputFormat() const override { return to_; }

 private:
  SoxrConverter(const AudioFormat& from, const AudioFormat& to, soxr* resampler);

  // Mixes a buffer to the target channel count as interleaved floats.
  void mix(const PcmBuffer& buffer, std::vector<float>& interleaved) const;
  // Resamples interleaved frames (none: flush) and appends the result to pending_.
  MaybeError resample(const float* frames, size_t count);
  // Moves pending frames into the output buffer.
  void deliver(PcmBuffer& output);

  AudioFormat from_;
  AudioFormat to_;
  soxr* resampler_;  // null when the rates are equal
  std::vector<float> mixed_;
  std::vector<float> pending_;  // interleaved output frames not yet delivered
  size_t pendingStart_ = 0;     // in samples
};

}  // namespace nelo
