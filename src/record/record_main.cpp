// nelo-speech-record [--device UID] FILE
//
// Records from the microphone a dictation would use, through the engine's own capture (device
// selection, PulseAudio, the level meter, the converter to the recogniser's 16 kHz mono), into
// a 16-bit WAV file. Speaks the engine's protocol on its standard streams: "listening" once
// capture runs, "level" events while it does; a line on standard input, or its end, stops it,
// and {"type":"recorded","seconds":N} follows once the file is written. A failure is one "error"
// event and status 1. nelo-dictate --enrol records the speaker's prompts with it.
#include <csignal>
#include <iostream>
#include <string>

#include "app/protocol_outlet.h"
#include "app/startup.h"
#include "platform/platform.h"
#include "protocol/event_channel.h"
#include "record/capture_recorder.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv, argv + argc);
  if (arguments.size() < 2) nelo::fail("usage", "usage: nelo-speech-record [--device UID] FILE");
  static auto platform = nelo::makePlatform();
  static nelo::ProtocolOutlet levels;  // the meter's "level" lines
  nelo::CaptureRecorder recorder(*platform, levels, nelo::operandOf(arguments, "--device"));
  if (auto error = recorder.start()) {
    nelo::fail("engine_failed", "could not start audio: " + error->localizedDescription);
  }
  nelo::emit(nelo::stateEvent("listening"));
  std::string line;
  std::getline(std::cin, line);
  recorder.stop();
  const auto seconds = recorder.write(arguments.back());
  if (!seconds.ok()) {
    nelo::fail("engine_failed", "could not record: " + seconds.error().localizedDescription);
  }
  nelo::emitAndExit({{"type", "recorded"}, {"seconds", seconds.value()}}, 0);
}
