#pragma once

#include <functional>

#include "platform/audio_engine.h"
#include "base/expected.h"

namespace nelo {

// Whether a session's start went on to capture; skipped when the dictation ended first.
enum class Capture { running, skipped };

// Prepares and starts `engine`, whose tap on bus 0 is installed, unless `isStopping` says the
// dictation has ended. A stop that lands after the tap went in, or while the engine starts, may
// have found nothing to take away yet: then the tap and the engine are taken away here.
Expected<Capture> startCaptureUnlessStopping(AudioEngine& engine,
                                             const std::function<bool()>& isStopping);

}  // namespace nelo
