#pragma once

#include <string>
#include <string_view>

namespace nelo {

// The text with each ill-formed UTF-8 sequence replaced by U+FFFD (one per maximal ill-formed
// subpart, as Unicode recommends). Valid text comes back unchanged.
std::string repairUtf8(std::string_view text);

bool isValidUtf8(std::string_view text);

}  // namespace nelo
