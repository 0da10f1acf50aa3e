#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/writing_rules.h"

namespace nelo::ibus {

// The text of a field around its cursor, as far as the field reports it (UTF-8).
struct FieldText {
  std::string before;         // up to the cursor
  std::string after;          // from the cursor on
  bool hasSelection = false;  // text is selected, from the cursor on one side
  bool operator==(const FieldText&) const = default;
};

// What the engine's text is written with: the rules of the dictated language, which start every
// dictation with a capital (none for a language without rules, whose words the engine leaves as
// they are), and the contextual phrases, spelled as their writer wants them.
struct Spelling {
  const WritingRules* rules = nullptr;
  std::vector<std::string> phrases;
};

// A dictation's text (as the engine formats it: a capital on its first word when its language has
// rules) as it goes into a field at the cursor. After a sentence's end, at the start of the field
// or of a line, the first word gets a capital; within a sentence it loses the one the engine gave
// it, unless it keeps one anywhere ("I", a day, a phrase's spelling, a word with capitals inside
// it). A space goes between the field's text and the dictation where neither side has one and
// neither attaches (a comma, an opening bracket); and after it when a word follows the cursor.
// Without the field's text, the text stays as the engine formatted it.
std::string placeDictation(std::string_view text, const std::optional<FieldText>& field,
                           const Spelling& spelling);

// Whether a dictation said only "scratch that" (in any case, with any punctuation the engine
// wrote around it).
bool isScratchThat(std::string_view text);

// How many characters to delete before the cursor to take back `committed`, the last dictation's
// text as it went into the field: all of it, when the field's text still ends with it at the
// cursor; none when the field does not say, or something changed it since.
std::optional<size_t> scratchLength(const std::optional<FieldText>& field,
                                    std::string_view committed);

// The number of characters (code points) in UTF-8 text, as IBus counts them.
size_t characterCount(std::string_view text);

}  // namespace nelo::ibus
