#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/locale.h"

namespace nelo {

// Of the tags a recogniser offers, the one that best serves the requested language: the same tag
// (letter case aside), else a tag of the same language (the bare language first, then the first
// by name), else none. "en", "en_US", "en-GB" and "en-Latn-US-x-private" all reach "en-US" when
// that is the only English offered. Every platform matches languages with this one rule, so that
// a language the real engine dictates in is never refused by the simulator, or the other way.
std::optional<std::string> bestMatchingTag(const std::vector<std::string>& installed,
                                           const Locale& requested);

}  // namespace nelo
