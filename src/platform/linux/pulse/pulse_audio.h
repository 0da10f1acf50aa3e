#pragma once

#include <memory>

#include "platform/audio_engine.h"
#include "platform/audio_hardware.h"
#include "platform/microphone_permission.h"

namespace nelo {

class PulseClient;

// Audio on a PulseAudio server (PipeWire desktops serve the same protocol). The permission and
// the device queries answer through `client`, or through a connection of their own when it is
// null: the platform gives both one client, so that a probe or a dictation connects only once.
std::unique_ptr<MicrophonePermission> makePulseMicrophonePermission(
    std::shared_ptr<PulseClient> client = nullptr);
std::unique_ptr<AudioHardware> makePulseAudioHardware(
    std::shared_ptr<PulseClient> client = nullptr);
std::unique_ptr<AudioEngine> makePulseAudioEngine();

}  // namespace nelo
