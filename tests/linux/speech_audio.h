#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/pcm_buffer.h"

namespace nelo::test {

constexpr double kSpeechRate = 16000;

// Runs buffers through a converter as a capture would (one buffer per call, then no more data
// for now), drains it, and returns the samples of channel 0.
std::vector<float> convertToMono16k(const std::vector<std::shared_ptr<const PcmBuffer>>& buffers);

// How closely signal[offset...] reproduces the reference.
struct Match {
  double gain = 0;   // least-squares gain of the signal against the reference
  double snrDb = 0;  // reference power over the power of what differs, in decibels
};
Match compare(const std::vector<float>& signal, size_t offset, const std::vector<float>& reference);

}  // namespace nelo::test
