#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace nelo {

// words[at] as written anywhere in a sentence: the pronoun "I" and its contractions, the names
// of days and months (with "'s" too) capitalised. "may" and "march" are months only next to a
// day ("may fifth", "march twenty first") or after "in", "of", "since"...; `previous` is the
// word before words[at].
std::string properCase(std::span<const std::string> words, size_t at, std::string_view previous);

}  // namespace nelo
