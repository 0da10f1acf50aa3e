// Any bytes as a language, from any source: bcp47 gives a tag or the text as typed, never reads
// or writes past a buffer; a parsed tag is made of subtags of letters and digits, renders to
// itself again, and only a parsed tag is matched to an installed language.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/bcp47.h"
#include "base/locale_match.h"

namespace {

bool isTagText(const std::string& tag) {
  if (tag.empty() || tag.front() == '-' || tag.back() == '-') return false;
  for (const char c : tag) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed) return false;
  }
  return tag.find("--") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nelo::Locale locale{std::string(reinterpret_cast<const char*>(data), size)};
  const auto parsed = nelo::parsedBcp47(locale);
  const std::string tag = nelo::bcp47(locale);
  if (!parsed) {
    if (tag != locale.identifier) abort();
  } else {
    if (tag != *parsed || !isTagText(tag)) abort();
    if (nelo::bcp47(nelo::Locale{tag}) != tag) abort();
  }

  static const std::vector<std::string> installed = {"en-US", "de", "sr-Latn-RS", "zh-Hans-CN"};
  const auto match = nelo::bestMatchingTag(installed, locale);
  if (match && !parsed) abort();
  if (match && std::find(installed.begin(), installed.end(), *match) == installed.end()) abort();
  return 0;
}
