#pragma once

#include <cstdint>

namespace nelo {

enum class SampleFormat { float32, int16 };

// A PCM stream format. Channels are always delivered non-interleaved, one array per channel.
struct AudioFormat {
  double sampleRate = 0;  // frames per second; 0 means no usable input
  uint32_t channelCount = 0;
  SampleFormat sampleFormat = SampleFormat::float32;

  bool operator==(const AudioFormat&) const = default;
};

}  // namespace nelo
