#include "session/capture_start.h"

#include "audio/input_devices.h"
#include "session/session_limits.h"

namespace nelo {

Expected<Capture> startCapture(AudioHardware& hardware, AudioEngine& engine,
                               const std::optional<std::string>& deviceUID, const TapMaker& makeTap,
                               const std::function<bool()>& isStopping) {
  selectInputDevice(hardware, engine, deviceUID);
  AudioInputNode& node = engine.inputNode();
  const AudioFormat inputFormat = node.outputFormat(0);
  auto tap = makeTap(inputFormat);
  if (!tap.ok()) return tap.error();
  if (!tap.value()) return Capture::skipped;
  node.installTap(0, kTapBufferSize, inputFormat, std::move(*tap.value()));
  return startCaptureUnlessStopping(engine, isStopping);
}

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
