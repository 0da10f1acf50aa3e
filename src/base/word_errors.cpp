/*
 * Counts the word edit distance between two texts, keeping only two table rows.
 */
#include "base/word_errors.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace nelo {

namespace {

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

size_t wordErrors(const std::string& reference, const std::string& hypothesis) {
  const auto said = wordsOf(reference);
  const auto heard = wordsOf(hypothesis);
  // One row of the edit-distance table at a time.
  std::vector<size_t> previous(heard.size() + 1), current(heard.size() + 1);
  for (size_t j = 0; j <= heard.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= said.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= heard.size(); ++j) {
      const size_t substitution = previous[j - 1] + (said[i - 1] == heard[j - 1] ? 0 : 1);
      // Substitution or match, deletion, insertion: "a b" heard as "a" ends with min(2, 1, 3) = 1,
      // the lost "b".
      current[j] = std::min({substitution, previous[j] + 1, current[j - 1] + 1});
    }
    // The finished row is now `previous`; with no reference words it still holds the first row,
    // the count of words heard.
    std::swap(previous, current);
  }
  return previous[heard.size()];
}

}  // namespace nelo
