#pragma once

#include <optional>
#include <string>

#include "base/locale.h"

namespace nelo {

// The locale's identifier as a BCP-47 tag, subtags joined by hyphens. Accepts both POSIX locale
// names ("de_DE.UTF-8", "sr_RS@latin") and tags ("de-DE"). The C and POSIX locales are "en-US";
// a text that names no language comes back as typed.
std::string bcp47(const Locale& locale);

// The same tag, or none when the identifier names no language: malformed, holding a NUL byte, or
// longer than any locale ICU parses (kLongestLocaleName). No language can be matched to it.
std::optional<std::string> parsedBcp47(const Locale& locale);

// The longest identifier that is parsed at all. ICU's own locale IDs stop there.
inline constexpr size_t kLongestLocaleName = 156;

}  // namespace nelo
