#pragma once

#include <string_view>

namespace nelo {

// data/en/spoken-punctuation.tsv as it was when the engine was built.
extern const std::string_view kEnglishSpokenPunctuation;
// data/en/spoken-abbreviations.tsv as it was when the engine was built.
extern const std::string_view kEnglishSpokenAbbreviations;

}  // namespace nelo
