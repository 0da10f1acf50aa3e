#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nelo {

// A pronunciation for a word the dictionary lacks, in the phone set of the model of the language
// a tag names ("kubernetes" gives "K AH B ER N IY T S"), as a dictionary line spells it after the
// word. flite's letter-to-sound rules for US English give it; they use the same phones as
// Debian's en-US model but mark stress and write the schwa "ax", which the model calls "AH". A
// word flite's text rules would spell ("svn") is its letters' names ("EH S V IY EH N").
// None for a language without rules, and for a word that holds anything but the letters a to z
// and apostrophes (digits, other scripts, a control character), whose sounds the rules do not
// know. Safe to call from any thread.
std::optional<std::string> letterToSound(std::string_view languageTag, std::string_view word);

}  // namespace nelo
