#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nelo::client {

// The counts of a user's sentences as a trigram language model, smoothed by interpolated
// Kneser-Ney with the three discounts of Chen and Goodman, each estimated from the counts of
// counts: the model the speech toolkits build by default, of our own so that learning needs no
// tool run as a child process and costs time in proportion to the words (bench/learning has the
// measurement against IRSTLM).
class NgramCounts {
 public:
  // One sentence, its words as the recogniser writes them (no white space inside one).
  void add(const std::vector<std::string>& words);

  size_t sentences() const { return sentences_; }
  size_t words() const { return tokens_; }
  size_t vocabulary() const { return names_.size() - 2; }

  // The model as ARPA text: unigrams of every word, with "<s>" and "</s>"; bigrams and trigrams
  // seen at least `leastTrigramCount` times (trigrams) or once (bigrams). Empty without words.
  std::string arpa(uint32_t leastTrigramCount = 1) const;

 private:
  uint32_t id(std::string_view word);

  std::vector<std::string> names_{"<s>", "</s>"};
  std::unordered_map<std::string, uint32_t> ids_;
  // N-grams packed into 64 bits, 21 per word (the first word in the highest bits).
  std::unordered_map<uint64_t, uint32_t> trigrams_;
  std::unordered_map<uint64_t, uint32_t> bigrams_;
  std::vector<uint32_t> unigrams_{0, 0};
  size_t sentences_ = 0;
  size_t tokens_ = 0;
};

}  // namespace nelo::client
