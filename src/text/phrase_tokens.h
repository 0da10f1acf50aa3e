#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nelo {

// A character that can be part of a word as a recogniser writes it: letters and digits, the
// apostrophe inside "o'brien", and any byte of a UTF-8 sequence.
bool isWordCharacter(char c);

// The tokens of a phrase a host sent, or of the words a recogniser heard, split at white space of
// any kind.
std::vector<std::string> phraseTokens(std::string_view phrase);

// A token as the recogniser would write it: lower case, without the punctuation and quotes
// around it ("O'Brien," is heard as "o'brien").
std::string heardForm(std::string_view token);

}  // namespace nelo
