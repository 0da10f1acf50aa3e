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

// Whether the text holds a control character (C0, DEL or C1, white space aside): such a token is
// no word a dictionary or a language model can hold, and no spelling to paste. A NUL would end
// the word early in the recogniser's C strings.
bool holdsControlCharacter(std::string_view text);

// A token as the recogniser would write it: lower case, without the punctuation and quotes
// around it ("O'Brien," is heard as "o'brien").
std::string heardForm(std::string_view token);

}  // namespace nelo
