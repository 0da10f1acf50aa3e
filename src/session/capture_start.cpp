#include "session/capture_start.h"

namespace nelo {

Expected<Capture> startCaptureUnlessStopping(AudioEngine& engine,
                                             const std::function<bool()>& isStopping) {
  AudioInputNode& node = engine.inputNode();
  engine.prepare();
  // A stop that landed after the tap's check may have removed the tap before it was installed.
  if (isStopping()) {
    node.removeTap(0);
    return Capture::skipped;
  }
  const auto error = engine.start();
  // A stop that landed while the engine started may have stopped it before it ran.
  if (isStopping()) {
    node.removeTap(0);
    engine.stop();
    return Capture::skipped;
  }
  if (error) return *error;
  return Capture::running;
}

}  // namespace nelo
