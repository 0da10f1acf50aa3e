#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nelo {

// The punctuation a user speaks while dictating in the language a tag names ("comma", "new
// paragraph"), as the pronunciation dictionary spells the words: the favoured marks of the
// language's writing rules (data/<language>/spoken-punctuation.tsv). The general language model
// finds these words rare, so every dictation favours them as it favours contextual phrases. None
// for a language without writing rules.
std::vector<std::string> spokenPunctuationPhrases(std::string_view languageTag);

}  // namespace nelo
