#pragma once

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace nelo::test {

// Lower-case words, split on white space.
inline std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) {
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    words.push_back(word);
  }
  return words;
}

// Substitutions, insertions and deletions that turn the reference into the hypothesis: the
// numerator of the word error rate, whose denominator is the reference's word count.
inline size_t wordErrors(const std::string& reference, const std::string& hypothesis) {
  const auto ref = wordsOf(reference);
  const auto hyp = wordsOf(hypothesis);
  std::vector<size_t> previous(hyp.size() + 1), current(hyp.size() + 1);
  for (size_t j = 0; j <= hyp.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= ref.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= hyp.size(); ++j) {
      const size_t substitution = previous[j - 1] + (ref[i - 1] == hyp[j - 1] ? 0 : 1);
      current[j] = std::min({substitution, previous[j] + 1, current[j - 1] + 1});
    }
    std::swap(previous, current);
  }
  return previous[hyp.size()];
}

}  // namespace nelo::test
