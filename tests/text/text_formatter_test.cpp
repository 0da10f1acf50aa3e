// The formatter's rules on whole dictations, a table each, and that a text growing word by
// word never takes back what it showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "formatting_cases.h"
#include "text/text_formatter.h"

namespace nelo {
namespace {

using namespace nelo::test;

std::string formatted(const FormatCase& c) {
  Continuation start;
  return TextFormatter(c.phrases).format(c.heard, start);
}

void expectAll(const std::vector<FormatCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heard);
    EXPECT_EQ(formatted(c), c.text);
  }
}

TEST(TextFormatter, CapitalisesSentencesThePronounIAndNames) {
  expectAll(capitalCases());
}

TEST(TextFormatter, WritesSpokenPunctuationAsMarks) {
  expectAll(punctuationCases());
}

TEST(TextFormatter, WritesNumbersInDigitsWhereAReaderExpectsThem) {
  expectAll(numberCases());
}

TEST(TextFormatter, WritesPhrasesAsTheHostSpelledThem) {
  expectAll(spellingCases());
}

TEST(TextFormatter, NothingHeardIsNoText) {
  for (const char* heard : {"", " ", "\n\t "}) {
    Continuation where;
    where.spaceNext = true;
    EXPECT_EQ(TextFormatter({}).format(heard, where), "");
    EXPECT_TRUE(where.capitalNext);
    EXPECT_TRUE(where.spaceNext);
  }
}

size_t commonPrefix(const std::string& a, const std::string& b) {
  return size_t(
      std::mismatch(a.begin(), a.begin() + ptrdiff_t(std::min(a.size(), b.size())), b.begin())
          .first -
      a.begin());
}

// As the words arrive one by one, each text agrees with every later one at least as far as the
// texts before it did: a word may change once the words after it are known, but never goes
// back to a form it left.
TEST(TextFormatter, AGrowingTextNeverTakesBackWhatItShowed) {
  for (const auto* table :
       {&capitalCases(), &punctuationCases(), &numberCases(), &spellingCases()}) {
    for (const auto& c : *table) {
      SCOPED_TRACE(c.heard);
      std::vector<std::string> texts;
      std::istringstream stream(c.heard);
      std::string heard;
      for (std::string word; stream >> word;) {
        heard += (heard.empty() ? "" : " ") + word;
        texts.push_back(formatted({heard, "", c.phrases}));
      }
      for (size_t later = 0; later < texts.size(); ++later) {
        size_t agreed = 0;
        for (size_t earlier = 0; earlier < later; ++earlier) {
          const size_t now = commonPrefix(texts[earlier], texts[later]);
          EXPECT_GE(now, agreed) << "\"" << texts[earlier] << "\" before \"" << texts[later]
                                 << "\"";
          agreed = now;
        }
      }
    }
  }
}

}  // namespace
}  // namespace nelo
