/*
 * Checks which installed language tag serves a requested locale, and that nothing is returned when
 * none does.
 */
#include "base/locale_match.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nelo {
namespace {

TEST(LocaleMatch, PicksTheInstalledLanguageThatServesTheRequest) {
  struct Case {
    std::vector<std::string> installed;
    std::string requested;
    std::optional<std::string> expected;
  };
  // An exact match wins over list order, as en-US does when listed second. Otherwise the language
  // decides: en-AU takes the first installed English tag, and de_CH takes de. Case, underscores
  // and an encoding suffix make no difference, while path-like or empty requests match nothing.
  const std::vector<Case> cases{
      {{"en-US"}, "en-US", "en-US"},
      {{"en-US"}, "en", "en-US"},
      {{"en-US"}, "en_US", "en-US"},
      {{"en-US"}, "en_US.UTF-8", "en-US"},
      {{"en-US"}, "en-GB", "en-US"},
      {{"en-US"}, "EN-us", "en-US"},
      {{"en-US"}, "en-Latn-US-x-private", "en-US"},
      {{"en-US"}, "fr-FR", std::nullopt},
      {{"en-US"}, "../..", std::nullopt},
      {{"en-US"}, "en/../../etc", std::nullopt},
      {{"en-US"}, "", std::nullopt},
      {{"en-GB", "en-US"}, "en-US", "en-US"},
      {{"en-GB", "en-US"}, "en-AU", "en-GB"},
      {{"en", "en-GB", "en-US"}, "en-AU", "en"},
      {{"de", "en-US"}, "de-AT", "de"},
      {{"de", "en-US"}, "de_CH", "de"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(bestMatchingTag(c.installed, Locale{c.requested}), c.expected);
  }
}

}  // namespace
}  // namespace nelo
