// The spoken form of written text: what a person says reading it aloud, as the recogniser writes
// the words. It is what nelo-dictate --learn-text learns, so it must undo what the formatter
// does, with the same tables.
#include "text/spoken_form.h"

#include <gtest/gtest.h>

#include "text/dictation_formatter.h"
#include "text/writing_rules.h"

namespace nelo {
namespace {

// The sentences' words, one sentence a line.
std::string said(std::string_view text, std::string_view tag = "en-US") {
  // One line feed closes each sentence, the last one too, so a wrong sentence break shows up in
  // the compared string: "One. Two!" gives "one\ntwo\n". Text with no sentences gives an empty
  // string. The words' written forms are left out here; KeepsHowWordsWereWritten compares those.
  std::string lines;
  for (const auto& sentence : spokenSentences(tag, text)) {
    std::string line;
    for (const auto& word : sentence) line += (line.empty() ? "" : " ") + word.said;
    lines += line + "\n";
  }
  return lines;
}

// Rows put several forms in one sentence, because the form of a number decides how it is read.
// 1984 is said in pairs, 1905 takes an "oh", 2005 is "two thousand five", while 1,200 with its
// comma is an amount. The slashed date has the month first: 1/4/2026 is January fourth, the same
// words as 2026-01-04. Full stops need the same care: the one in "4 p.m. Then" ends a sentence,
// those in "J. R. R. Tolkien" do not.
TEST(SpokenForm, ReadsWrittenTextAsItIsSaid) {
  // The label is more than a trace text: the loop below also takes the row's language from it.
  const struct {
    const char* what;
    const char* written;
    const char* spoken;
  } cases[] = {
      {"words, lower case, punctuation gone", "Hello, \"World\" (again); don't!",
       "hello world again don't\n"},
      {"curly apostrophes and quotes", "It\u2019s \u201Cfine\u201D", "it's fine\n"},
      {"sentences end at . ! ? and paragraphs", "One. Two! Three?\n\nFour\nfive",
       "one\ntwo\nthree\nfour five\n"},
      {"numbers", "25 people, 7 days, 1,200 cars, 0 errors, 1000000 bytes",
       "twenty five people seven days one thousand two hundred cars zero errors one million "
       "bytes\n"},
      {"decimals, signs and leading zeros", "3.5 and -2 and 007",
       "three point five and minus two and zero zero seven\n"},
      {"years in pairs", "In 1984, 1905, 2026, 2005 and 1900.",
       "in nineteen eighty four nineteen oh five twenty twenty six two thousand five and "
       "nineteen hundred\n"},
      {"ordinals", "the 21st and 2nd and 3rd and 100th",
       "the twenty first and second and third and one hundredth\n"},
      {"clock times", "at 3:30 PM, 12:05, 10am, 4 p.m. and 15:00",
       "at three thirty p.m. twelve oh five ten a.m. four p.m. and fifteen hundred\n"},
      {"a time at a sentence's end", "We meet at 4 p.m. Then lunch.",
       "we meet at four p.m.\nthen lunch\n"},
      {"dates", "2026-01-04, 1/4/2026, January 4, 2026 and 4 July 1976",
       "january fourth twenty twenty six january fourth twenty twenty six january fourth twenty "
       "twenty six and fourth of july nineteen seventy six\n"},
      {"currency", "$5, $1, $3.50, $0.99, €20 and 1,200$",
       "five dollars one dollar three dollars and fifty cents ninety nine cents twenty euros "
       "and one thousand two hundred dollars\n"},
      {"percent", "5% and 12.5%", "five percent and twelve point five percent\n"},
      {"units after a number", "5 km, 1 kg, 10GB and 3 m",
       "five kilometers one kilogram ten gigabytes and three meters\n"},
      {"a unit symbol alone is a word", "a g string", "a g string\n"},
      {"abbreviations", "Dr. Smith met Mr. Jones, e.g. at 5 p.m. etc. Then left.",
       "doctor smith met mister jones for example at five p.m. et cetera\nthen left\n"},
      {"symbols", "salt & pepper", "salt and pepper\n"},
      {"spoken punctuation written as one word is said as the user dictates it",
       "a Newline or a questionmark", "a new line or a question mark\n"},
      {"urls and e-mail addresses",
       "See https://www.example.com/docs/ or mail jo.smith@example.org today",
       "see w w w dot example dot com slash docs or mail jo dot smith at example dot org today\n"},
      {"code-like tokens",
       "Run git --dry-run, snake_case_name, camelCase, config.toml, foo() and mp3",
       "run git dry run snake case name camel case config dot toml foo and mp three\n"},
      {"brands keep their spelling", "my iPhone", "my iphone\n"},
      {"hyphenated words as their words, apostrophes kept", "a well-known O'Brien's A---B",
       "a well known o'brien's a b\n"},
      {"markup marks around words", "*bold* `code` _em_", "bold code em\n"},
      {"initials do not end a sentence", "J. R. R. Tolkien wrote. Fine.",
       "j r r tolkien wrote\nfine\n"},
      {"control characters are never words", "go\x01 forward\x7f now", "now\n"},
      {"another language: words only", "Größe 5, Straße.", "größe straße\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A label that starts with "another" is read as de-DE, all others as en-US. Rewording the
    // German row's label would put it under the English rules, where its expected text, which has
    // no word for the 5, belongs to the other language.
    EXPECT_EQ(said(c.written, std::string_view(c.what).starts_with("another") ? "de-DE" : "en-US"),
              c.spoken);
  }
}

// A word said as it stands keeps its spelling, capitals included, next to its lower case form.
// Words that come out of an expansion have an empty written form: "5 PM" becomes "five" and
// "p.m.", and neither stands in the text.
TEST(SpokenForm, KeepsHowWordsWereWritten) {
  const auto sentences = spokenSentences("en-US", "Deploy to Kubernetes at 5 PM.");
  // Stops the test here if the count is wrong, since the first sentence is indexed below.
  ASSERT_EQ(sentences.size(), 1u);
  // Copied into pairs so that the whole sentence is compared at once, order and length included.
  std::vector<std::pair<std::string, std::string>> words;
  for (const auto& word : sentences[0]) words.emplace_back(word.said, word.written);
  EXPECT_EQ(words, (std::vector<std::pair<std::string, std::string>>{{"deploy", "Deploy"},
                                                                     {"to", "to"},
                                                                     {"kubernetes", "Kubernetes"},
                                                                     {"at", "at"},
                                                                     {"five", ""},
                                                                     {"p.m.", ""}}));
}

// What the formatter writes, read aloud, is what was heard: the two share their tables.
TEST(SpokenForm, UndoesTheFormatter) {
  // Each phrase is both the input and the expected result, so it has to be spelled just as
  // spokenSentences says it: lower case, "p.m." with its stops, no other punctuation. A phrase
  // that can be heard in two ways but is read back in one does not fit here.
  const char* heard[] = {
      "twenty five people at three thirty p.m. on may fifth in nineteen eighty four",
      "it costs five dollars or twenty euros or fifty percent",
      "the twenty first runner ran five kilometers",
      "twelve thousand five hundred cars",
  };
  for (const char* words : heard) {
    SCOPED_TRACE(words);
    // A new formatter for each phrase, so that nothing kept from one dictation can change how the
    // next is written.
    DictationFormatter formatter(writingRulesFor("en-US"), {});
    const std::string written = formatter.format(words, true);
    // The added line feed is the one said() puts after a sentence. It also holds each phrase to a
    // single sentence: were the stop of "p.m. on" taken for an end, the result would have two
    // lines. The written form is printed on failure, as it tells which of the two directions went
    // wrong.
    EXPECT_EQ(said(written), std::string(words) + "\n") << written;
  }
}

// An ordinal changes the last word alone: 101 is "one hundred first" and 1000 "one thousandth".
// Groups of zeros are passed over, so 2000000005 goes from the billions straight to "five", and no
// "and" is put in.
TEST(SpokenForm, NumberWords) {
  const struct {
    int64_t value;
    bool ordinal;
    const char* words;
  } cases[] = {
      {0, false, "zero"},
      {13, false, "thirteen"},
      {40, true, "fortieth"},
      {101, true, "one hundred first"},
      {1000, true, "one thousandth"},
      {2000000005, false, "two billion five"},
      {-17, false, "minus seventeen"},
  };
  for (const auto& c : cases) {
    std::string text;
    for (const auto& word : englishNumberWords(c.value, c.ordinal))
      text += (text.empty() ? "" : " ") + word;
    EXPECT_EQ(text, c.words) << c.value;
  }
}

}  // namespace
}  // namespace nelo
