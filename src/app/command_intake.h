#pragma once

#include "platform/microphone_permission.h"

namespace nelo {

// The intake task: waits for the microphone permission, then announces "ready" and starts the
// reader thread, which dispatches each line of standard input and turns its end into cancel().
// A refusal ends the process with "mic_denied" before anything is read.
void runIntake(MicrophonePermission& microphone);

// Blocks until the permission service answers.
bool awaitMicrophoneAccess(MicrophonePermission& microphone);

}  // namespace nelo
