#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nelo::client {

// The counts of a user's sentences as an interpolated trigram language model: of our own, so that
// learning needs no tool run as a child process and costs time in proportion to the words
// (bench/learned-text has the measurement against IRSTLM).
class NgramCounts {
 public:
  // One sentence, its words as the recogniser writes them (no white space inside one).
  void add(const std::vector<std::string>& words);

  size_t sentences() const { return sentences_; }
  size_t words() const { return tokens_; }
  size_t vocabulary() const { return names_.size() - 2; }

  // Witten-Bell gives each history's unseen words as much as it has had different followers;
  // Kneser-Ney discounts each count by one of Chen and Goodman's three discounts (from the
  // counts of counts) and counts, in the lower orders, the words a word follows. On a user's
  // writing, which repeats its phrases, Witten-Bell predicted held-back text better.
  enum class Smoothing { wittenBell, kneserNey };

  // The model as ARPA text: unigrams of every word, with "<s>" and "</s>"; bigrams and trigrams
  // seen at least `leastTrigramCount` times (trigrams) or once (bigrams). Empty without words.
  std::string arpa(Smoothing smoothing = Smoothing::wittenBell,
                   uint32_t leastTrigramCount = 1) const;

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
