#pragma once

#include <memory>

#include "audio/audio_engine.h"
#include "audio/audio_hardware.h"
#include "audio/microphone_permission.h"

namespace nelo {

// Audio on a PulseAudio server (PipeWire desktops serve the same protocol).
std::unique_ptr<MicrophonePermission> makePulseMicrophonePermission();
std::unique_ptr<AudioHardware> makePulseAudioHardware();
std::unique_ptr<AudioEngine> makePulseAudioEngine();

}  // namespace nelo
