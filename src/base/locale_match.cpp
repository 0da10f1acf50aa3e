#include "base/locale_match.h"

#include <algorithm>
#include <cctype>

#include "base/bcp47.h"

namespace nelo {

namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The primary language subtag in lower case, or empty when the tag does not start with one
// (bcp47 hands back text that names no language as it was typed).
std::string languageOf(const std::string& tag) {
  const std::string language = lowered(tag.substr(0, tag.find('-')));
  const bool letters = std::all_of(language.begin(), language.end(),
                                   [](unsigned char c) { return std::isalpha(c) != 0; });
  if (!letters || language.size() < 2 || language.size() > 8) return {};
  return language;
}

}  // namespace

std::optional<std::string> bestMatchingTag(const std::vector<std::string>& installed,
                                           const Locale& requested) {
  // A text too long or malformed to parse names no language, even when it starts like one.
  const std::optional<std::string> parsed = parsedBcp47(requested);
  if (!parsed) return std::nullopt;
  const std::string& wanted = *parsed;
  const std::string language = languageOf(wanted);
  if (language.empty()) return std::nullopt;

  for (const std::string& tag : installed) {
    if (lowered(tag) == lowered(wanted)) return tag;
  }
  std::optional<std::string> sameLanguage;
  for (const std::string& tag : installed) {
    if (languageOf(tag) != language) continue;
    if (lowered(tag) == language) return tag;
    if (!sameLanguage || tag < *sameLanguage) sameLanguage = tag;
  }
  return sameLanguage;
}

}  // namespace nelo
