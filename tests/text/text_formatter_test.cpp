// The formatter's rules on whole dictations, a table each, and that a text growing word by
// word never takes back what it showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "formatting_cases.h"
#include "text/spoken_marks.h"
#include "text/text_formatter.h"

namespace nelo {
namespace {

using namespace nelo::test;

std::string formatted(const FormatCase& c) {
  Continuation start;
  return TextFormatter(writingRulesFor("en-US"), c.phrases).format(c.heard, start);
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
    EXPECT_EQ(TextFormatter(writingRulesFor("en-US"), {}).format(heard, where), "");
    EXPECT_TRUE(where.capitalNext);
    EXPECT_TRUE(where.spaceNext);
  }
}

// Rules per language: English's for every English tag, none for another language, whose words
// stay as the recogniser wrote them (the host's spellings aside) rather than take English rules.
TEST(TextFormatter, WritesALanguageOnlyByItsOwnRules) {
  for (const char* tag : {"en-US", "en", "EN-gb", "en_AU"}) {
    EXPECT_NE(writingRulesFor(tag), nullptr) << tag;
  }
  for (const char* tag : {"de-DE", "eng", "e", "", "fr"}) {
    EXPECT_EQ(writingRulesFor(tag), nullptr) << tag;
  }
  Continuation where;
  EXPECT_EQ(TextFormatter(writingRulesFor("de-DE"), {"Nelo", "ten period"})
                .format("meet nelo at ten period i said so", where),
            "meet Nelo at ten period i said so");
  EXPECT_EQ(TextFormatter(nullptr, {"go forward"}).format("go forward", where), " go forward");
}

// The spoken punctuation table as the data file gives it: the marks' fields, and lines that do
// not read so left out.
TEST(TextFormatter, ReadsTheSpokenPunctuationTable) {
  const auto marks = readSpokenMarks(
      "# said\twritten\n"
      "new  paragraph\t\\n\\n\tboth\tyes\tyes\n"
      "open quote\t\"\tafter\tno\tno\n"
      "\n"
      "too\tfew\tfields\n"
      "sideways\t~\tleft\tno\tno\n"
      "\t.\tbefore\tyes\tyes\n"
      "comma\t,\tbefore\tno\tyes");
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].said, (std::vector<std::string>{"new", "paragraph"}));
  EXPECT_EQ(marks[0].written, "\n\n");
  EXPECT_FALSE(marks[0].spaceBefore || marks[0].spaceAfter);
  EXPECT_TRUE(marks[0].endsSentence && marks[0].favoured);
  EXPECT_EQ(marks[1].written, "\"");
  EXPECT_TRUE(marks[1].spaceBefore && !marks[1].spaceAfter);
  EXPECT_FALSE(marks[1].favoured);
  EXPECT_EQ(marks[2].said, std::vector<std::string>{"comma"});
  EXPECT_TRUE(!marks[2].spaceBefore && marks[2].spaceAfter && !marks[2].endsSentence);
  // The English table, as built in, favours what the recogniser is to hear more readily.
  const auto favoured = writingRulesFor("en-US")->favouredPhrases();
  EXPECT_NE(std::find(favoured.begin(), favoured.end(), "semi-colon"), favoured.end());
  EXPECT_EQ(std::find(favoured.begin(), favoured.end(), "dash"), favoured.end());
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
