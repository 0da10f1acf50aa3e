/*
 * Computes an input level from one channel's samples and passes it to the outlet at a limited
 * rate.
 */
#include "audio/level_meter.h"

#include <cmath>

#include "platform/platform.h"

namespace nelo {

double audioLevel(const PcmBuffer& buffer) {
  const float* const* channels = buffer.floatChannelData();
  if (channels == nullptr) return 0;
  const uint32_t n = buffer.frameLength();
  if (n == 0) return 0;
  const float* samples = channels[0];
  // Single precision on purpose: the level is defined by this arithmetic.
  float sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += samples[i] * samples[i];
  const float mean = sum / static_cast<float>(n);
  // Negated so that a NaN mean also gives 0; past this line log10 gets a positive number.
  if (!(mean > 0)) return 0;
  const double rms = static_cast<double>(std::sqrt(mean));
  const double dB = 20.0 * std::log10(rms);
  // An RMS of 1.0 is 0 dB and gives 1; an RMS of 0.1 is -20 dB and gives 0.6.
  double level = (dB + 50.0) / 50.0;
  if (!(level >= 0)) level = 0;
  if (level >= 1.0) level = 1.0;
  return level;
}

void LevelMeter::report(const PcmBuffer& buffer) {
  const double now = clock_.now();
  if (!(now - last >= 0.1)) return;
  last = now;
  outlet_.level(audioLevel(buffer));
}

}  // namespace nelo
