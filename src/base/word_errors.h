#pragma once

#include <string>

namespace nelo {

// The word errors of a hypothesis against what was said: the fewest substitutions, deletions
// and insertions that turn one word sequence into the other. Case and punctuation count as
// said; words are separated by white space.
size_t wordErrors(const std::string& reference, const std::string& hypothesis);

}  // namespace nelo
