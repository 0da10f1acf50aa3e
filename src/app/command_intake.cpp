/*
 * Turns the microphone's answer into either a failure or a "ready" event followed by the reading
 * loop on its own task, so no line is handled before "ready" is out.
 */
#include "app/command_intake.h"

#include <unistd.h>

#include <functional>

#include "app/dispatch.h"
#include "app/globals.h"
#include "app/line_reader.h"
#include "base/await_answer.h"
#include "base/task_runner.h"
#include "protocol/event_channel.h"

namespace nelo {

namespace {

void readerLoop() {
  LineReader reader(STDIN_FILENO);
  while (auto line = reader.readLine()) dispatch(*line);
  // Reached at the end of input; if a stop was dispatched earlier, claimEnd() is false and that
  // stop finishes undisturbed.
  if (commandGate.claimEnd()) startTask([] { session->cancel(); });
}

}  // namespace

bool awaitMicrophoneAccess(MicrophonePermission& microphone) {
  return awaitAnswer<bool>(
      [&microphone](std::function<void(bool)> handler) { microphone.requestAccess(handler); });
}

void runIntake(MicrophonePermission& microphone) {
  if (!awaitMicrophoneAccess(microphone)) {
    fail("mic_denied", "microphone access was not granted");
  }
  emit({{"type", "ready"}});
  startTask(readerLoop);
}

}  // namespace nelo
