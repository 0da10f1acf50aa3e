/*
 * Turns a folder of paired text and audio files into recordings for adaptation. keptRecordings
 * collects and sorts the text files, loads the dictionary once into a set, then checks each text's
 * words against it. A pair that fails a test is dropped silently, so an unreadable folder or
 * dictionary gives an empty list, not an error.
 */
#include "client/enrolment/kept_dictations.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

// The dictionary's words; "word(2)" is a second pronunciation of "word".
std::unordered_set<std::string> dictionaryWords(const fs::path& dictionary) {
  std::unordered_set<std::string> words;
  std::ifstream in(dictionary);
  for (std::string line; std::getline(in, line);) {
    std::string word = line.substr(0, line.find_first_of(" \t"));
    // Cutting at the parenthesis folds "read(2)" into "read", the form looked up later.
    word = word.substr(0, word.find('('));
    if (!word.empty()) words.insert(std::move(word));
  }
  return words;
}

}  // namespace

std::vector<Recording> keptRecordings(const fs::path& folder, const fs::path& dictionary) {
  std::vector<fs::path> texts;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto& path = it->path();
    if (!path.filename().string().starts_with(".") && path.extension() == ".txt") {
      texts.push_back(path);
    }
  }
  // Directory order is unspecified; sorting by path gives oldest first as long as the file names
  // sort by time.
  std::sort(texts.begin(), texts.end());
  const auto known = dictionaryWords(dictionary);
  std::vector<Recording> recordings;
  for (const auto& text : texts) {
    const fs::path audio = fs::path(text).replace_extension(".wav");
    std::ifstream in(text);
    std::string line;
    // Only the first line of the text is used.
    std::getline(in, line);
    std::istringstream words(line);
    bool usable = fs::is_regular_file(audio, error);
    std::string joined;
    // Stops at the first unknown word, and does not start when the audio is absent. Matching is
    // exact, letter case included.
    for (std::string word; usable && words >> word;) {
      usable = known.contains(word);
      joined += (joined.empty() ? "" : " ") + word;
    }
    if (usable && !joined.empty()) recordings.push_back({audio, joined});
  }
  return recordings;
}

}  // namespace nelo::client
