#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/piece.h"

namespace nelo {

struct MarkMatch {
  size_t words = 0;  // how many words it replaces: "comma" one, "question mark" two
  Piece mark;
};

// The punctuation mark spoken from words[at] ("period", "new paragraph", "open quote"...), or
// none. After a determiner ("a period of time", "the colon") the words are words: `previous` is
// the word before words[at].
std::optional<MarkMatch> matchMark(std::span<const std::string> words, size_t at,
                                   std::string_view previous);

}  // namespace nelo
