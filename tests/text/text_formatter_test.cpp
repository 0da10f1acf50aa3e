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

// As the words arrive one by one, each text agrees with the last one at least as far as the
// text before it did: a word may change once the words after it are known, never back.
TEST(TextFormatter, AGrowingTextNeverTakesBackWhatItShowed) {
  for (const auto* table :
       {&capitalCases(), &punctuationCases(), &numberCases(), &spellingCases()}) {
    for (const auto& c : *table) {
      SCOPED_TRACE(c.heard);
      std::vector<std::string> words;
      std::istringstream stream(c.heard);
      for (std::string word; stream >> word;) words.push_back(word);
      const std::string last = formatted(c);
      size_t agreed = 0;
      std::string heard;
      for (const auto& word : words) {
        heard += (heard.empty() ? "" : " ") + word;
        const std::string text = formatted({heard, "", c.phrases});
        const size_t now = commonPrefix(text, last);
        EXPECT_GE(now, agreed) << "\"" << text << "\" after \"" << heard << "\"";
        agreed = now;
      }
    }
  }
}

}  // namespace
}  // namespace nelo
