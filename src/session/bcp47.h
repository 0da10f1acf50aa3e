#pragma once

#include <string>

#include "session/locale.h"

namespace nelo {

// The locale's identifier as a BCP-47 tag, subtags joined by hyphens. Accepts both POSIX locale
// names ("de_DE.UTF-8", "sr_RS@latin") and tags ("de-DE"). The C and POSIX locales are "en-US";
// a text that names no language comes back as typed.
std::string bcp47(const Locale& locale);

}  // namespace nelo
