/*
 * Turns the utterances kept on disk into recordings fit for training. The dictionary is loaded
 * once into a set of words, then each utterance has its words checked against it and, if they
 * pass, its audio header inspected. What passes both goes to `usable`, bad audio is named in
 * `damaged`, and utterances with unsuitable words are dropped silently.
 */
#include "client/enrolment/kept_dictations.h"

#include <sndfile.h>

#include <fstream>
#include <sstream>
#include <unordered_set>

#include "storage/kept_dictations.h"

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

constexpr int kKeptSampleRate = 16000;
// In frames: 16000 / 10 = 1600.
constexpr sf_count_t kShortestKept = kKeptSampleRate / 10;

// The dictionary's words; "word(2)" is a second pronunciation of "word".
std::unordered_set<std::string> dictionaryWords(const fs::path& dictionary) {
  std::unordered_set<std::string> words;
  std::ifstream in(dictionary);
  for (std::string line; std::getline(in, line);) {
    std::string word = line.substr(0, line.find_first_of(" \t"));
    // An entry line starting "word(2)" is first cut at the blank, then at the bracket, leaving
    // "word"; the set absorbs the repeat.
    word = word.substr(0, word.find('('));
    if (!word.empty()) words.insert(std::move(word));
  }
  return words;
}

// What is wrong with a kept recording, that the training tools would fail on.
std::optional<std::string> recordingProblem(const fs::path& audio) {
  SF_INFO info{};
  SNDFILE* sound = sf_open(audio.c_str(), SFM_READ, &info);
  if (!sound) return std::string("not a sound file (") + sf_strerror(nullptr) + ")";
  sf_close(sound);
  if (info.samplerate != kKeptSampleRate || info.channels != 1) return "not 16 kHz mono";
  if (info.frames < kShortestKept) return "shorter than a tenth of a second";
  return std::nullopt;
}

}  // namespace

KeptRecordings keptRecordings(const fs::path& folder, const fs::path& dictionary) {
  const auto known = dictionaryWords(dictionary);
  KeptRecordings kept;
  for (const auto& utterance : keptUtterances(folder)) {
    std::ifstream in(utterance.words);
    std::string line;
    // Only the first line counts. If the file cannot be opened, the line stays empty and the
    // utterance is skipped as one without words.
    std::getline(in, line);
    std::istringstream words(line);
    bool usable = true;
    std::string joined;
    for (std::string word; usable && words >> word;) {
      // The first unknown word ends the loop, and the partly joined text is discarded with the
      // utterance below.
      usable = known.contains(word);
      joined += (joined.empty() ? "" : " ") + word;
    }
    if (!usable || joined.empty()) continue;
    // Audio is opened only after the words have passed, so `damaged` names just those recordings
    // that would otherwise have been used.
    if (auto problem = recordingProblem(utterance.audio)) {
      kept.damaged.push_back(utterance.audio.filename().string() + ": " + *problem);
      continue;
    }
    kept.usable.push_back({utterance.audio, joined});
  }
  return kept;
}

}  // namespace nelo::client
