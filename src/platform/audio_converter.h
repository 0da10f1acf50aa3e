#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/expected.h"
#include "platform/pcm_buffer.h"

namespace nelo {

enum class ConverterInputStatus { haveData, noDataNow, endOfStream };
enum class ConverterOutputStatus { haveData, inputRanDry, endOfStream, error };

// Asked for input during a conversion: sets the status and returns a buffer (with haveData) or
// null. packetCount is how many frames the converter would like; it is only a hint.
using ConverterInputBlock = std::function<std::shared_ptr<const PcmBuffer>(
    uint32_t packetCount, ConverterInputStatus& status)>;

// Converts PCM audio from one format to another (rate, channel count, sample type). The
// resampler's state carries over from one call to the next, so consecutive buffers join without
// a seam. One converter is used by one thread at a time.
class AudioConverter {
 public:
  AudioConverter() = default;
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;
  virtual ~AudioConverter() = default;

  // Pulls input until the block says noDataNow or endOfStream, or the output is full, and sets
  // the output's frameLength to the frames produced: haveData when there are any, inputRanDry
  // when there are none yet, endOfStream when the block said so. What does not fit the output is
  // kept for the next call, never dropped. Errors are reported through `error`.
  virtual ConverterOutputStatus convert(PcmBuffer& output, MaybeError& error,
                                        const ConverterInputBlock& input) = 0;
  // Writes out what the resampler still holds back (its last few milliseconds) after the last
  // input, as much as fits: haveData while there was some, endOfStream once nothing is left, so
  // a caller drains until endOfStream. Draining a converter with nothing held back (unused, or
  // drained already) gives endOfStream. Once drained, the converter starts afresh: the next
  // conversion carries nothing of the audio before the drain.
  virtual ConverterOutputStatus drain(PcmBuffer& output, MaybeError& error) = 0;
  // The format this converter produces.
  virtual const AudioFormat& outputFormat() const = 0;
};

}  // namespace nelo
