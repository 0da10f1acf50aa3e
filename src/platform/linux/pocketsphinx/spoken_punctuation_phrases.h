#pragma once

#include <string>
#include <vector>

namespace nelo {

// The punctuation a user speaks while dictating ("comma", "new paragraph"), as the pronunciation
// dictionary spells the words: it knows "semi-colon", not "semicolon", so that is the word the
// decoder writes. The general language model finds these words rare, so every dictation favours
// them as it favours contextual phrases.
const std::vector<std::string>& spokenPunctuationPhrases();

}  // namespace nelo
