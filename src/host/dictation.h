#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nelo::host {

// Where a dictation stands, as far as the engine's events tell.
enum class Phase {
  starting,   // the engine runs; microphone access not yet granted
  ready,      // "ready": the engine reads commands
  preparing,  // the states the engine reports
  downloading,
  listening,
  finalizing,
  finished,   // "final": the transcript is complete
  cancelled,  // the "cancelled" state
  failed,     // an "error" event
};

// What one event changed, so a display redraws only what it must.
enum class Change { none, phase, progress, level, transcript };

// The dictation as the engine has reported it so far. Events after the terminal one ("final",
// "cancelled" or "error") change nothing: the engine may still write a line or two on its way
// out.
struct Dictation {
  Phase phase = Phase::starting;
  std::optional<double> progress;  // of the model download, from 0 to 1, while downloading
  double level = 0;                // the latest input level, from 0 to 1
  std::string transcript;          // the whole transcript so far; the final text once finished
  std::string errorCode;           // with Phase::failed
  std::string errorMessage;
  // With "locale_unsupported": the languages the engine's probe lists as installed, once asked.
  std::optional<std::vector<std::string>> installedLanguages;
  // Without an input device: whether an audio server answered the engine's probe, once asked.
  std::optional<bool> audioServerAnswered;

  // The engine found no input device: no microphone, or no audio server at all.
  bool lacksInputDevice() const {
    return phase == Phase::failed && errorCode == "engine_failed" &&
           errorMessage == "could not start: no input device";
  }

  // Takes one line of the engine's output. Lines that are not events we know change nothing.
  Change apply(std::string_view line);

  bool ended() const {
    return phase == Phase::finished || phase == Phase::cancelled || phase == Phase::failed;
  }
};

// The phase in a few words, for people ("listening", "downloading the language model").
std::string_view describe(Phase phase);

}  // namespace nelo::host
