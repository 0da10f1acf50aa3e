#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/pocketsphinx/model_catalogue.h"

namespace nelo {

// The first dictation with a new speaker profile, judged afterwards by the general model.
//
// Enrolment puts a new profile on trial by making the private folder <trials>/<tag>. While it
// exists, a dictation with a per-user model of that language keeps its audio and the words the
// profile heard; when it ends with a stop, it claims the trial (a rename: of two dictations that
// end at once, one claims it), leaves both in the claimed folder and starts the judge in a
// session of its own, so that the dictation ends as quickly as any other: nelo-speech-replay
// --judge decodes the same audio with the general model, weighs both texts with it, writes its
// verdict to <trials>/<tag>.json for nelo-dictate to report, and deletes the audio. A dictation
// that is cancelled, killed, too long or without words leaves the trial to the next one.
class ProfileTrial {
 public:
  // Longer dictations are not kept for the judge; the trial waits for a shorter one.
  static constexpr double kMostSeconds = 120;

  // A trial to keep this dictation for, when the model is a profile on trial.
  static std::optional<ProfileTrial> forModel(const std::filesystem::path& trials,
                                              const InstalledModel& model);

  // The dictation's audio and each final text, as they come.
  void hear(std::span<const int16_t> samples);
  void heard(const std::string& words);

  // The dictation ended with a stop: claims the trial, leaves the audio and words for the judge
  // and starts it, with the engine's mean cache so that the general model starts as a dictation
  // with it would. Leaves the trial as it was when there is nothing to judge, another dictation
  // claimed it first, or the judge cannot start.
  void judge(const std::filesystem::path& judgeProgram,
             const std::optional<std::filesystem::path>& meanCache);

 private:
  ProfileTrial(std::filesystem::path trials, std::string tag);

  std::filesystem::path trials_;
  std::string tag_;
  std::vector<int16_t> samples_;
  bool tooLong_ = false;
  std::string words_;
};

}  // namespace nelo
