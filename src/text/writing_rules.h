#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/spoken_marks.h"
#include "text/spoken_numbers.h"

namespace nelo {

// How one language is written: what turns a recogniser's words into text a user can paste, beyond
// the host's spellings of its phrases (which every language keeps).
struct WritingRules {
  // Spoken punctuation, and the words after which its words are the nouns they also are ("a
  // period of time", "the new line").
  std::vector<SpokenMark> marks;
  std::vector<std::string_view> markDeterminers;
  // The number spoken from words[at], when a reader expects it in digits.
  std::optional<NumberMatch> (*number)(std::span<const std::string> words, size_t at);
  // words[at] as written anywhere in a sentence (the pronoun "I", days and months); `previous`
  // is the word before it.
  std::string (*properCase)(std::span<const std::string> words, size_t at,
                            std::string_view previous);

  // The words the recogniser favours on every dictation: the favoured marks', one phrase each.
  std::vector<std::string> favouredPhrases() const;
};

// The rules of the language a BCP-47 tag names (English's for every "en" tag), or null for a
// language that has none: its words stay as the recogniser wrote them, rather than be written by
// another language's rules.
const WritingRules* writingRulesFor(std::string_view tag);

}  // namespace nelo
