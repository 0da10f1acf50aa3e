#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace nelo {

// The host's own spellings of its contextual phrases, found among the recogniser's words: a
// phrase is heard when all its words are, in order, as the dictionary spells them (lower case,
// without the punctuation around them; a hyphenated word also as its parts). A phrase that holds
// a control character is no spelling to paste and is left out.
class HostSpellings {
 public:
  explicit HostSpellings(const std::vector<std::string>& phrases);

  struct Match {
    size_t words = 0;
    const std::string* spelling = nullptr;  // the phrase as the host wrote it
  };
  // The longest phrase heard from words[at], the first of equal ones; none if no phrase is.
  // Costs one hashed look-up per word matched, however many phrases there are.
  std::optional<Match> match(std::span<const std::string> words, size_t at) const;

 private:
  static constexpr uint32_t kRoot = 0;
  static constexpr uint32_t kNone = UINT32_MAX;

  // The next node after `node` on `word`, or kNone.
  uint32_t next(uint32_t node, const std::string& word) const;
  void add(const std::vector<std::string>& words, uint32_t spelling);

  // The phrases' words as a tree whose root is the empty sequence: a node is reached from its
  // parent by one word, and a node where a phrase ends names its spelling.
  std::unordered_map<std::string, uint32_t> children_;  // the parent's number, then the word
  std::vector<uint32_t> spellingAt_;                    // by node: a number in spellings_
  std::vector<std::string> spellings_;
};

}  // namespace nelo
