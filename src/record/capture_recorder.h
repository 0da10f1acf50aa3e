#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/level_meter.h"
#include "base/mutex.h"
#include "platform/platform.h"

namespace nelo {

// Captures from the input a dictation would use, by the same steps a session takes (device
// selection, a tap on the engine's input node, the level meter), and keeps every buffer until
// it is written out as a 16 kHz mono file, the format the recogniser is fed.
class CaptureRecorder {
 public:
  // The meter's levels go to `outlet`.
  CaptureRecorder(Platform& platform, DictationOutlet& outlet,
                  std::optional<std::string> deviceUID);

  // Starts capture; the platform's reason when it could not.
  MaybeError start();
  // Ends capture; no buffer arrives once this has returned.
  void stop();
  // Converts what was captured and writes it as 16-bit WAV. Its length in seconds, or why not.
  Expected<double> write(const std::string& file);

 private:
  void tapCallback(const std::shared_ptr<const PcmBuffer>& buffer);

  Platform& platform_;
  std::optional<std::string> deviceUID_;
  std::unique_ptr<AudioEngine> engine_;
  LevelMeter meter_;
  AudioFormat captured_;
  Mutex buffersLock_;
  std::vector<std::shared_ptr<const PcmBuffer>> buffers_ GUARDED_BY(buffersLock_);
};

}  // namespace nelo
