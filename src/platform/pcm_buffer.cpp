/*
 * Allocates the zeroed sample arrays of a buffer, one per channel, and the pointer tables its
 * accessors return.
 */
#include "platform/pcm_buffer.h"

namespace nelo {

std::shared_ptr<PcmBuffer> PcmBuffer::make(const AudioFormat& format, uint32_t frameCapacity) {
  if (format.channelCount == 0 || frameCapacity == 0) return nullptr;
  return std::shared_ptr<PcmBuffer>(new PcmBuffer(format, frameCapacity));
}

PcmBuffer::PcmBuffer(const AudioFormat& format, uint32_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity) {
  for (uint32_t channel = 0; channel < format.channelCount; ++channel) {
    if (format.sampleFormat == SampleFormat::float32) {
      floats_.emplace_back(frameCapacity, 0.0f);
      // Stays valid as floats_ grows: reallocation moves the inner vectors, and a moved vector
      // keeps its heap storage.
      floatPointers_.push_back(floats_.back().data());
    } else {
      ints_.emplace_back(frameCapacity, int16_t{0});
      intPointers_.push_back(ints_.back().data());
    }
  }
}

}  // namespace nelo
