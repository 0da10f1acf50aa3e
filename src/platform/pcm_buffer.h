#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_format.h"

namespace nelo {

// A block of PCM audio in one format, one sample array per channel. A buffer is filled by one
// thread and then only read; buffers handed to a tap or a converter are never written again.
class PcmBuffer {
 public:
  // An empty buffer (frameLength 0) of the given format and capacity, or none when the format
  // has no channels or the capacity is 0.
  static std::shared_ptr<PcmBuffer> make(const AudioFormat& format, uint32_t frameCapacity);

  PcmBuffer(const PcmBuffer&) = delete;
  PcmBuffer& operator=(const PcmBuffer&) = delete;

  const AudioFormat& format() const { return format_; }
  uint32_t frameCapacity() const { return frameCapacity_; }
  uint32_t frameLength() const { return frameLength_; }
  // Clamped to the capacity.
  void setFrameLength(uint32_t frames) {
    frameLength_ = frames < frameCapacity_ ? frames : frameCapacity_;
  }

  // Per-channel sample arrays of frameCapacity samples; null unless the samples are 32-bit floats.
  float* const* floatChannelData() {
    return floatPointers_.empty() ? nullptr : floatPointers_.data();
  }
  const float* const* floatChannelData() const {
    return floatPointers_.empty() ? nullptr : floatPointers_.data();
  }
  // Per-channel sample arrays; null unless the samples are 16-bit integers.
  int16_t* const* int16ChannelData() {
    return intPointers_.empty() ? nullptr : intPointers_.data();
  }
  const int16_t* const* int16ChannelData() const {
    return intPointers_.empty() ? nullptr : intPointers_.data();
  }

 private:
  PcmBuffer(const AudioFormat& format, uint32_t frameCapacity);

  AudioFormat format_;
  uint32_t frameCapacity_;
  uint32_t frameLength_ = 0;
  std::vector<std::vector<float>> floats_;
  std::vector<std::vector<int16_t>> ints_;
  std::vector<float*> floatPointers_;
  std::vector<int16_t*> intPointers_;
};

}  // namespace nelo
