#include "session/bcp47.h"

#include <gtest/gtest.h>

namespace nelo {
namespace {

struct Case {
  const char* input;
  const char* tag;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << '"' << c.input << '"';
}

class Bcp47Test : public testing::TestWithParam<Case> {};

TEST_P(Bcp47Test, RendersTheTag) {
  EXPECT_EQ(bcp47(Locale{GetParam().input}), GetParam().tag) << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bcp47Test,
    testing::Values(Case{"de_DE.UTF-8", "de-DE"}, Case{"de_DE", "de-DE"}, Case{"de-DE", "de-DE"},
                    Case{"en_us", "en-US"}, Case{"C", "en-US"}, Case{"C.UTF-8", "en-US"},
                    Case{"POSIX", "en-US"}, Case{"sr_RS@latin", "sr-Latn-RS"},
                    Case{"de_DE@euro", "de-DE"}, Case{"zh_Hans_CN", "zh-Hans-CN"},
                    Case{"zh-Hans-CN", "zh-Hans-CN"}, Case{"en", "en"},
                    Case{"fr_FR.ISO-8859-1", "fr-FR"}, Case{"--device", "--device"}, Case{"", ""},
                    Case{"x", "x"}, Case{"en US", "en US"}));

}  // namespace
}  // namespace nelo
