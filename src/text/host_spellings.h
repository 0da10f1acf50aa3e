#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nelo {

// The host's own spellings of its contextual phrases, found among the recogniser's words: a
// phrase is heard when all its words are, in order, as the dictionary spells them (lower case,
// without the punctuation around them; a hyphenated word also as its parts).
class HostSpellings {
 public:
  explicit HostSpellings(const std::vector<std::string>& phrases);

  struct Match {
    size_t words = 0;
    const std::string* spelling = nullptr;  // the phrase as the host wrote it
  };
  // The longest phrase heard from words[at], the first of equal ones; none if no phrase is.
  std::optional<Match> match(std::span<const std::string> words, size_t at) const;

 private:
  struct Entry {
    std::vector<std::string> words;
    std::string spelling;
  };
  std::vector<Entry> entries_;  // longest first
};

}  // namespace nelo
