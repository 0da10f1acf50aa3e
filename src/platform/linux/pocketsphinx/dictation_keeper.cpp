#include "platform/linux/pocketsphinx/dictation_keeper.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <system_error>

#include "storage/user_folders.h"

namespace nelo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kSampleRate = 16000;

bool writeWav(const fs::path& file, const std::vector<int16_t>& samples) {
  SF_INFO info{};
  info.samplerate = int(kSampleRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
  if (!sound) return false;
  const auto written = sf_writef_short(sound, samples.data(), sf_count_t(samples.size()));
  return sf_close(sound) == 0 && written == sf_count_t(samples.size());
}

bool writeText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text << '\n';
  out.close();
  return bool(out);
}

// Writes through a hidden name and renames, so a reader (or a process ended halfway) never
// leaves a half-written file under the real name.
template <typename Write>
bool writeInPlace(const fs::path& file, Write write) {
  const fs::path part = file.parent_path() / ("." + file.filename().string() + ".part");
  std::error_code error;
  if (!write(part)) {
    fs::remove(part, error);
    return false;
  }
  fs::rename(part, file, error);
  if (error) fs::remove(part, error);
  return !error;
}

// The kept utterances, oldest first: their names start with the time they were kept.
std::vector<fs::path> keptTexts(const fs::path& folder) {
  std::vector<fs::path> texts;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto name = it->path().filename().string();
    if (!name.starts_with(".") && it->path().extension() == ".txt") texts.push_back(it->path());
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

}  // namespace

std::optional<fs::path> DictationKeeper::defaultDirectory() {
  if (const auto data = userDataFolder()) return *data / "dictations";
  return std::nullopt;
}

std::optional<DictationKeeper> DictationKeeper::forModel(const fs::path& root,
                                                         const InstalledModel& model) {
  // The tag came from a directory name through the tag canonicaliser: letters, digits and
  // hyphens only, so it names a folder under root and nothing else.
  const fs::path folder = root / model.tag;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::nullopt;
  return DictationKeeper(folder);
}

DictationKeeper::DictationKeeper(fs::path folder) : folder_(std::move(folder)) {}

void DictationKeeper::hear(std::span<const int16_t> samples) {
  if (currentTooLong_) return;
  if (current_.size() + samples.size() > size_t(kLongestUtteranceSeconds * kSampleRate)) {
    currentTooLong_ = true;
    current_.clear();
    current_.shrink_to_fit();
    return;
  }
  current_.insert(current_.end(), samples.begin(), samples.end());
}

void DictationKeeper::utteranceEnded(const std::string& words) {
  const bool fits =
      keptSamples_ + current_.size() <= size_t(kMostSecondsPerDictation * kSampleRate);
  if (!words.empty() && !currentTooLong_ && fits) {
    keptSamples_ += current_.size();
    ended_.push_back({std::move(current_), words});
  }
  current_ = {};
  currentTooLong_ = false;
}

void DictationKeeper::save() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  for (size_t i = 0; i < ended_.size(); ++i) {
    const std::string stem = std::to_string(now) + "-" + std::to_string(1000 + i).substr(1);
    const auto& utterance = ended_[i];
    // The words last: a text file names a complete pair.
    if (!writeInPlace(folder_ / (stem + ".wav"),
                      [&](const fs::path& file) { return writeWav(file, utterance.samples); }) ||
        !writeInPlace(folder_ / (stem + ".txt"),
                      [&](const fs::path& file) { return writeText(file, utterance.words); })) {
      break;
    }
  }
  ended_.clear();
  const auto texts = keptTexts(folder_);
  std::error_code error;
  for (size_t i = 0; i + kMostKept < texts.size(); ++i) {
    fs::remove(texts[i], error);
    fs::remove(fs::path(texts[i]).replace_extension(".wav"), error);
  }
}

}  // namespace nelo
