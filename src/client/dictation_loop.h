#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/display.h"
#include "client/interrupts.h"
#include "client/key_input.h"
#include "host/engine_process.h"

namespace nelo::client {

using host::EngineProcess;

// The input level from which on the microphone hears sound rather than silence, by default:
// -35 dBFS, well above a quiet room and well below speech.
constexpr double kSoundLevelDbfs = -35;
// A level in dBFS as the "level" events give it: 0 for -50 dBFS or less, 1 for 0 dBFS.
constexpr double meterLevel(double dbfs) {
  return dbfs <= -50 ? 0.0 : dbfs >= 0 ? 1.0 : (dbfs + 50) / 50;
}

struct LoopSettings {
  std::vector<std::string> phrases;        // sent with "start" as its contextual strings
  std::optional<double> stopAfterSeconds;  // send "stop" this long after "listening"
  // Send "stop" once this long has passed without sound after the first sound.
  std::optional<double> silenceSeconds;
  // Send "stop" when no sound at all has come this long after "listening".
  std::optional<double> noSpeechSeconds;
  // The level (of the "level" events) from which on the microphone hears sound.
  double soundLevel = meterLevel(kSoundLevelDbfs);
  // The installed languages, asked for when the engine cannot serve the one requested.
  std::function<std::optional<std::vector<std::string>>()> installedLanguages;
  // Whether an audio server answers, asked for when the engine finds no input device.
  std::function<std::optional<bool>()> audioServerAnswered;
};

// The exit status of a dictation cancelled at the keyboard (Escape, Ctrl-C): the shells' status
// for a program that Ctrl-C ended, so that `text=$(nelo-dictate) && use "$text"` never takes a
// cancel for an empty dictation.
constexpr int kCancelledStatus = 130;

// Runs one dictation with a started engine, as a host does: "start" once the engine is ready,
// "stop" on Enter, on a line or the end of a script's input, on SIGUSR1 (or when the time is up,
// or after the silence asked for), "cancel" on Escape, Ctrl-C, SIGINT, SIGTERM or SIGHUP, and
// every event to the display, until the engine has ended. A cancel before the engine reads
// commands, or after it was already told to stop or cancel, ends the engine at once: it has
// nothing to save, or is not listening. Returns the exit status: 0 after the final text (empty
// or not), kCancelledStatus after a cancel at the keyboard and 128 + the signal's number after
// one by a signal, 1 after an error or when the engine ended without a result.
int runDictation(EngineProcess engine, const LoopSettings& settings, Display& display,
                 KeyInput& keys, Interrupts& interrupts);

}  // namespace nelo::client
