#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nelo {

// PipeWire's default graph period, 1024 frames at its 48 kHz (21.3 ms): its PulseAudio service
// hands a capture its audio once per period.
inline constexpr double kServerPeriodSeconds = 1024.0 / 48000.0;

// The fragment a capture asks the server for: what the tap asked for, but no more than one
// server period. The tap gets one buffer per fragment, and the level meter reports from the
// first buffer that comes a tenth of a second after its last report, so the meter's pace is set
// by how evenly the buffers come. A fragment of exactly one period comes once a period, and the
// meter reports every fifth, 107 ms apart (9.4 a second) on PipeWire and PulseAudio alike. With
// 20 ms fragments PipeWire gave a buffer in most periods and none in some, the meter waited for
// the sixth as often as not (8.8 a second); shorter fragments make PipeWire run its graph
// faster, and in a virtual machine it then glitches (bench/audio/server-glitches.py).
inline uint32_t captureFragmentFrames(double sampleRate, uint32_t requestedFrames) {
  const auto period = uint32_t(std::lround(sampleRate * kServerPeriodSeconds));
  return std::max(uint32_t{1}, std::min(requestedFrames, period));
}

}  // namespace nelo
