#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/expected.h"
#include "platform/audio_engine.h"
#include "platform/audio_hardware.h"

namespace nelo {

// Whether a session's start went on to capture; skipped when the dictation ended first.
enum class Capture { running, skipped };

// Makes the tap for the format the device delivers: the block, none when the dictation has
// ended meanwhile (capture is skipped), or the error that ends the start.
using TapMaker = std::function<Expected<std::optional<TapBlock>>(const AudioFormat& input)>;

// The steps both sessions take to capture: selects the requested device on `engine`, reads the
// format it delivers, installs the tap that `makeTap` makes for it (kTapBufferSize frames) and
// prepares and starts the engine, unless `isStopping` says the dictation has ended.
Expected<Capture> startCapture(AudioHardware& hardware, AudioEngine& engine,
                               const std::optional<std::string>& deviceUID, const TapMaker& makeTap,
                               const std::function<bool()>& isStopping);

// Prepares and starts `engine`, whose tap on bus 0 is installed, unless `isStopping` says the
// dictation has ended. A stop that lands after the tap went in, or while the engine starts, may
// have found nothing to take away yet: then the tap and the engine are taken away here.
Expected<Capture> startCaptureUnlessStopping(AudioEngine& engine,
                                             const std::function<bool()>& isStopping);

}  // namespace nelo
