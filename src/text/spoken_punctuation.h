#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/piece.h"
#include "text/spoken_marks.h"

namespace nelo {

struct MarkMatch {
  size_t words = 0;  // how many words it replaces: "comma" one, "question mark" two
  Piece mark;
};

// The punctuation mark spoken from words[at] ("period", "new paragraph", "open quote"...), the
// longest of `marks` that matches, or none. After one of `determiners` ("a period of time",
// "the colon") the words are words: `previous` is the word before words[at].
std::optional<MarkMatch> matchMark(const std::vector<SpokenMark>& marks,
                                   std::span<const std::string_view> determiners,
                                   std::span<const std::string> words, size_t at,
                                   std::string_view previous);

}  // namespace nelo
