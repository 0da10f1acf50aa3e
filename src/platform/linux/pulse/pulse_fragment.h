#pragma once

#include <algorithm>
#include <cstdint>

namespace nelo {

// The fragment a capture asks the server for: what the tap asked for, but no more than 20 ms.
// The tap gets one buffer per fragment, and the level meter reports from the first buffer that
// comes a tenth of a second after its last report: buffers of 20 ms give it nine to ten reports
// a second, the 50 ms PulseAudio grants for 4096 frames about eight and a half, PipeWire's
// 85 ms six. PipeWire also runs its graph at the period its clients ask for, so a sound
// waits in it up to a fragment before the tap hears it. Shorter still would cost more calls
// into the converter and the recogniser for nothing visible, and PipeWire in a virtual machine
// runs no faster than 21 ms.
inline uint32_t captureFragmentFrames(double sampleRate, uint32_t requestedFrames) {
  const auto twentyMilliseconds = uint32_t(sampleRate / 50);
  return std::max(uint32_t{1}, std::min(requestedFrames, twentyMilliseconds));
}

}  // namespace nelo
