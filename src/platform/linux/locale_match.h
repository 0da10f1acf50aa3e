#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/locale.h"

namespace nelo {

// The installed tag that best serves the requested language: the same tag, else a tag of the
// same language (the bare language first, then the first by name), else none. "en", "en_US"
// and "en-GB" all reach "en-US" when that is the only English installed.
std::optional<std::string> bestMatchingTag(const std::vector<std::string>& installed,
                                           const Locale& requested);

}  // namespace nelo
