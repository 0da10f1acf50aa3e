#include "base/bcp47.h"

#include <gtest/gtest.h>

namespace nelo {
namespace {

struct TagCase {
  const char* input;
  const char* tag;
};

void PrintTo(const TagCase& c, std::ostream* out) {
  *out << '"' << c.input << '"';
}

class Bcp47Test : public testing::TestWithParam<TagCase> {};

TEST_P(Bcp47Test, RendersTheTag) {
  EXPECT_EQ(bcp47(Locale{GetParam().input}), GetParam().tag) << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bcp47Test,
    testing::Values(TagCase{"de_DE.UTF-8", "de-DE"}, TagCase{"de_DE", "de-DE"},
                    TagCase{"de-DE", "de-DE"}, TagCase{"en_us", "en-US"}, TagCase{"C", "en-US"},
                    TagCase{"C.UTF-8", "en-US"}, TagCase{"POSIX", "en-US"},
                    TagCase{"sr_RS@latin", "sr-Latn-RS"}, TagCase{"de_DE@euro", "de-DE"},
                    TagCase{"zh_Hans_CN", "zh-Hans-CN"}, TagCase{"zh-Hans-CN", "zh-Hans-CN"},
                    TagCase{"en", "en"}, TagCase{"fr_FR.ISO-8859-1", "fr-FR"},
                    TagCase{"--device", "--device"}, TagCase{"", ""}, TagCase{"x", "x"},
                    TagCase{"en US", "en US"},
                    // A tag that ICU would read back as another is given as that one.
                    TagCase{"zh_GUOYUh_GUOYU", "cmn-guoyuh"}, TagCase{"zh-guoyu", "cmn"}));

// Texts that name no language: a match by their first letters would be a guess.
TEST(Bcp47, TextsThatDoNotParseNameNoLanguage) {
  const std::string longest(kLongestLocaleName - 3, 'U');
  const std::vector<std::string> unparsed = {
      "",
      "en-!!",
      "en-US-" + std::string(9, 'a'),
      std::string("en\0US", 5),
      "en_" + longest + "U",  // one past the longest name
      "en-US-x-" + std::string(200, 'a'),
  };
  for (const auto& text : unparsed) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_EQ(parsedBcp47(Locale{text}), std::nullopt);
    EXPECT_EQ(bcp47(Locale{text}), text);
  }
  EXPECT_EQ(parsedBcp47(Locale{"en-US"}), "en-US");
}

// Tags whose ICU form fills ICU's buffer exactly, or one byte more or less: each is a tag, or
// none, never bytes read past the buffer's end (which the sanitizer builds report).
TEST(Bcp47, TagsAroundTheBufferSizeStayInsideIt) {
  for (size_t length = kLongestLocaleName - 8; length <= kLongestLocaleName + 2; ++length) {
    std::string tag = "en-US-x";
    while (tag.size() + 2 <= length) tag += "-a";
    tag.resize(length, 'b');
    SCOPED_TRACE(length);
    const auto parsed = parsedBcp47(Locale{tag});
    if (parsed) {
      EXPECT_EQ(*parsed, tag);
    } else {
      EXPECT_EQ(bcp47(Locale{tag}), tag);
    }
  }
}

}  // namespace
}  // namespace nelo
