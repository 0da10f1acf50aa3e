/*
 * Collects a dictation's utterances in memory and writes them out only in save(). hear() fills
 * current_, and utteranceEnded() moves it with its words into run_. Once the speech pauses, the
 * run passes to ended_, which save() writes and empties.
 */
#include "platform/linux/pocketsphinx/dictation_keeper.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/linux/pocketsphinx/wav_bytes.h"
#include "storage/kept_dictations.h"
#include "storage/language_folders.h"
#include "storage/user_folders.h"

namespace nelo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kSampleRate = 16000;

}  // namespace

std::optional<fs::path> DictationKeeper::defaultDirectory() {
  return keptDictationsFolder();
}

std::optional<DictationKeeper> DictationKeeper::forModel(const fs::path& root,
                                                         const InstalledModel& model) {
  const auto folder = languageFolder(root, model.tag);
  std::error_code error;
  if (!folder || !fs::is_directory(*folder, error)) return std::nullopt;
  return DictationKeeper(*folder);
}

DictationKeeper::DictationKeeper(fs::path folder) : folder_(std::move(folder)) {}

void DictationKeeper::hear(std::span<const int16_t> samples) {
  if (runTooLong_) return;
  runSamples_ += samples.size();
  // The limit is 30 * 16000 = 480000 samples for the whole run, so going over it also discards the
  // pieces already in run_.
  if (runSamples_ > size_t(kLongestUtteranceSeconds * kSampleRate)) {
    runTooLong_ = true;
    current_ = {};
    run_.clear();
    run_.shrink_to_fit();
    return;
  }
  current_.insert(current_.end(), samples.begin(), samples.end());
}

void DictationKeeper::utteranceEnded(const std::string& words, bool speechGoesOn) {
  if (!runTooLong_ && !words.empty()) run_.push_back({std::move(current_), words});
  // Audio without words is dropped here, but still counts in runSamples_ until the run ends.
  current_ = {};
  if (speechGoesOn) return;
  for (auto& utterance : run_) {
    if (keptSamples_ + utterance.samples.size() > size_t(kMostSecondsPerDictation * kSampleRate)) {
      // Skips only this utterance: a shorter one after it may still fit.
      continue;
    }
    keptSamples_ += utterance.samples.size();
    ended_.push_back(std::move(utterance));
  }
  run_.clear();
  runSamples_ = 0;
  runTooLong_ = false;
}

void DictationKeeper::save() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  for (size_t i = 0; i < ended_.size(); ++i) {
    // Pads the index to three digits: 7 becomes 1007, then "007".
    const std::string stem = std::to_string(now) + "-" + std::to_string(1000 + i).substr(1);
    const auto wav = wavBytes(ended_[i].samples);
    // A true result from keepUtterance is an error; the first failure gives up the remaining
    // utterances.
    if (!wav || keepUtterance(folder_, stem, *wav, ended_[i].words)) break;
  }
  ended_.clear();
  forgetOldestUtterances(folder_, kMostKept);
}

}  // namespace nelo
