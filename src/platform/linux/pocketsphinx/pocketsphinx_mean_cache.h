#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/linux/pocketsphinx/model_catalogue.h"

namespace nelo {

// The cepstral mean to start a dictation from when the model is Debian's en-US one: measured
// on recordings, it lies closer to real speech than the model's own starting value, which
// PocketSphinx otherwise only corrects at the end of the first utterance. Empty for any other
// model.
std::vector<float> shippedCepstralMean(const InstalledModel& model);

// The mean a dictation with the model starts from: the one kept in the cache folder from the
// user's last dictation with it, else `otherwise` when not empty, else the one measured for
// Debian's model (shippedCepstralMean). Empty: the model's own.
std::vector<float> startingMean(const InstalledModel& model,
                                const std::optional<std::filesystem::path>& cacheDirectory,
                                std::vector<float> otherwise = {});

// Keeps each model's cepstral mean from one dictation to the next. Every dictation is a new
// process, and a decoder that starts from the model's default mean gets its first utterance
// far more often wrong than one that starts where the user's last dictation left off. Only a
// cache: a missing, unreadable or implausible file just means starting from the default.
class CepstralMeanCache {
 public:
  // $XDG_CACHE_HOME/nelo-speech (or ~/.cache/nelo-speech); none without a usable home.
  static std::optional<std::filesystem::path> defaultDirectory();

  explicit CepstralMeanCache(std::filesystem::path directory);

  // The mean kept for the model, or empty.
  std::vector<float> load(const InstalledModel& model) const;
  // Replaces the kept mean in one step, so a reader never sees half a file; the file and its
  // folder are the user's alone (it follows their voice). Failures are dropped: the next
  // dictation starts from the default.
  void store(const InstalledModel& model, const std::vector<float>& mean) const;

 private:
  std::optional<std::filesystem::path> fileFor(const InstalledModel& model) const;

  std::filesystem::path directory_;
};

}  // namespace nelo
