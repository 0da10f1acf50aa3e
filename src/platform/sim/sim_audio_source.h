#pragma once

#include <cstdint>
#include <vector>

#include "platform/pcm_buffer.h"
#include "platform/sim/scenario.h"

namespace nelo::sim {

// The sound a simulated microphone picks up, from the scenario's "audio" section: a list of
// segments (silence, tones, constants, recordings) played in order, then silence or the end.
class SimAudioSource {
 public:
  SimAudioSource(const Json& audio, const AudioFormat& format);

  // Fills the buffer with its next frames (every channel alike); false once the source has ended.
  bool fill(PcmBuffer& buffer);
  // How fast the source plays against real time; 0 means as fast as the consumer takes it.
  double speed() const { return speed_; }

 private:
  // The next mono sample at the device rate; false at the end of the segments.
  bool next(float& sample);
  void loadRecording(const Json& segment);

  Json segments_;
  bool endAfterSegments_;
  double speed_;
  AudioFormat format_;
  size_t segment_ = 0;
  uint64_t position_ = 0;         // frames into the current segment
  std::vector<float> recording_;  // the current recording, at the device rate
};

}  // namespace nelo::sim
