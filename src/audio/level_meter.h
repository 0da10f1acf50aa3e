#pragma once

#include "outlet/dictation_outlet.h"
#include "platform/pcm_buffer.h"

namespace nelo {

class WallClock;

// The input level of a buffer in [0, 1]: the RMS of channel 0 mapped linearly from -50 dBFS (0)
// to 0 dBFS (1). Buffers without float samples, empty or silent buffers give 0.
double audioLevel(const PcmBuffer& buffer);

// Turns captured buffers into at most ten level reports a second. report() is called from one
// capture thread at a time.
class LevelMeter {
 public:
  LevelMeter(WallClock& clock, DictationOutlet& outlet) : clock_(clock), outlet_(outlet) {}
  LevelMeter(const LevelMeter&) = delete;
  LevelMeter& operator=(const LevelMeter&) = delete;

  // Reports the buffer's level when at least 0.1 s of wall-clock time has passed since the last
  // report was decided; the first buffer is always reported. The outlet never waits with it: a
  // level it cannot pass on at once is skipped, and the next one is due 0.1 s later.
  void report(const PcmBuffer& buffer);

 private:
  static constexpr double kDistantPast = -62135769600.0;  // 0001-01-01 on the wall clock

  WallClock& clock_;
  DictationOutlet& outlet_;
  double last = kDistantPast;
};

}  // namespace nelo
