#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/pcm_buffer.h"

namespace nelo::test {

// A real recording from Debian's pocketsphinx-testdata: 16 kHz, 16-bit, mono, raw.
inline const std::string kSpeechFile = "/usr/share/pocketsphinx/test/data/goforward.raw";
constexpr double kSpeechRate = 16000;

// The file's samples scaled to [-1, 1).
std::vector<float> loadSpeech(const std::string& path = kSpeechFile);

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
