/*
 * Walks the text one code point at a time with ICU's U8_NEXT, which advances the index and gives a
 * negative value for an ill-formed sequence. Checking stops at the first one; repairing continues
 * past it.
 */
#include "protocol/utf8.h"

#include <unicode/utf8.h>

namespace nelo {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
}

bool isValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = int32_t(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string repairUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = int32_t(text.size());
  std::string repaired;
  repaired.reserve(text.size() + 16);
  for (int32_t i = 0; i < length;) {
    const int32_t begin = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // The index is already past the bad bytes: "a", 0xFF, "b" becomes five bytes, with U+FFFD in
      // the middle.
      repaired += kReplacement;
    } else {
      repaired.append(text.data() + begin, size_t(i - begin));
    }
  }
  return repaired;
}

}  // namespace nelo
