#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/pocketsphinx/model_catalogue.h"

namespace nelo {

// Keeps the user's own dictations, when they have turned that on, so that the model can later be
// adapted to their voice (nelo-dictate --learn): each utterance of a dictation that ended with a
// stop, as a 16 kHz 16-bit WAV file and, beside it, the words the decoder heard in it. Nothing
// of a cancelled dictation is kept: its words may be the very ones the user rejected.
class DictationKeeper {
 public:
  // Utterances longer than this are mostly waiting or noise, and are not kept; nor is speech that
  // runs this long without a pause in the pieces the utterance tracker cuts it into.
  static constexpr double kLongestUtteranceSeconds = 30;
  // What one dictation keeps at most; what it says beyond is not kept.
  static constexpr double kMostSecondsPerDictation = 300;
  // The utterances kept for a language at most: the oldest go first.
  static constexpr size_t kMostKept = 500;

  // $XDG_DATA_HOME/nelo-speech/dictations (or ~/.local/share/nelo-speech/dictations).
  static std::optional<std::filesystem::path> defaultDirectory();

  // A keeper for the model's language when its folder exists under `root` (the user turned
  // keeping on by making it), or none.
  static std::optional<DictationKeeper> forModel(const std::filesystem::path& root,
                                                 const InstalledModel& model);

  // The audio of the utterance in progress.
  void hear(std::span<const int16_t> samples);
  // The utterance in progress ended with these words; the audio that follows is the next one.
  // `speechGoesOn` when the utterance tracker ended it in speech that goes on (UtteranceBounds):
  // it is kept with the rest of that speech, or not at all.
  void utteranceEnded(const std::string& words, bool speechGoesOn = false);
  // Writes the utterances heard so far (keepUtterance: private files, each in one rename), and
  // removes the oldest beyond kMostKept. Failures are dropped: keeping is a by-product of
  // dictation.
  void save();

 private:
  struct Utterance {
    std::vector<int16_t> samples;
    std::string words;
  };

  explicit DictationKeeper(std::filesystem::path folder);

  std::filesystem::path folder_;
  std::vector<int16_t> current_;
  std::vector<Utterance> run_;  // the speech before current_ that went on into it
  size_t runSamples_ = 0;       // in run_ and current_, those without words included
  bool runTooLong_ = false;
  std::vector<Utterance> ended_;
  size_t keptSamples_ = 0;
};

}  // namespace nelo
