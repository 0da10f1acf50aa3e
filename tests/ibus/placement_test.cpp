// Where a dictation's text lands: its capital and its spaces from the field's text around the
// cursor, and "scratch that".
#include <gtest/gtest.h>

#include "ibus/placement.h"

namespace nelo::ibus {
namespace {

struct PlacementCase {
  std::optional<FieldText> field;
  std::string text;  // as the engine formatted it
  std::string placed;
  std::vector<std::string> phrases = {};
};

TEST(Placement, CapitalAndSpacesFollowTheTextAroundTheCursor) {
  const std::vector<PlacementCase> cases = {
      // A field that does not report its text gets the text as the engine wrote it.
      {std::nullopt, "Go forward", "Go forward"},
      {std::nullopt, "go forward", "go forward"},
      // The start of a field, a line, or a sentence: a capital, and a space only after text.
      {FieldText{"", ""}, "Go forward", "Go forward"},
      {FieldText{"", ""}, "go forward", "Go forward"},
      {FieldText{"   ", ""}, "go", "Go"},
      {FieldText{"Hello.", ""}, "Go forward", " Go forward"},
      {FieldText{"Hello. ", ""}, "Go forward", "Go forward"},
      {FieldText{"Really?", ""}, "Yes", " Yes"},
      {FieldText{"Stop!", ""}, "yes", " Yes"},
      {FieldText{"Well\u2026", ""}, "yes", " Yes"},
      {FieldText{"He left.)", ""}, "Then", " Then"},
      {FieldText{"He said \"stop.\"", ""}, "Then", " Then"},
      {FieldText{"Dear Anna,\n", ""}, "Thank you", "Thank you"},
      // Within a sentence the engine's capital goes, unless the word keeps one anywhere.
      {FieldText{"I said", ""}, "Go forward", " go forward"},
      {FieldText{"I said ", ""}, "Go forward", "go forward"},
      {FieldText{"Dear Anna,", ""}, "Thank you", " thank you"},
      {FieldText{"so", ""}, "I think so", " I think so"},
      {FieldText{"so", ""}, "I'm here", " I'm here"},
      {FieldText{"we met on", ""}, "Monday morning", " Monday morning"},
      {FieldText{"we met in", ""}, "May", " May"},
      {FieldText{"you", ""}, "May go", " may go"},
      {FieldText{"ask", ""}, "Zoë Quist", " Zoë Quist", {"Zoë Quist"}},
      {FieldText{"ask", ""}, "Zoë is here", " zoë is here"},
      {FieldText{"ask", ""}, "NASA now", " NASA now"},
      {FieldText{"buy", ""}, "McIntosh apples", " McIntosh apples"},
      {FieldText{"oui,", ""}, "\u00c7a va", " \u00e7a va"},
      {FieldText{"go", ""}, "10 meters", " 10 meters"},
      // Marks that attach to the text before them, or after an opening one: no space.
      {FieldText{"Hello", ""}, ", world", ", world"},
      {FieldText{"Hello", ""}, ". Then", ". Then"},
      {FieldText{"see (", ""}, "Page 4", "page 4"},
      {FieldText{"he said \"", ""}, "Stop", "stop"},
      {FieldText{"and/", ""}, "Or", "or"},
      // A word right after the cursor gets a space too; a space or a mark does not.
      {FieldText{"the ", "house"}, "Big", "big "},
      {FieldText{"the", " house"}, "Big", " big"},
      {FieldText{"the ", ", then"}, "End", "end"},
      {FieldText{"", "world"}, "hello", "Hello "},
      // Lines that end as Windows and old Macs end them, and spaces after a line's end.
      {FieldText{"Dear Anna,\r\n", ""}, "thank you", "Thank you"},
      {FieldText{"Dear Anna,\r", ""}, "thank you", "Thank you"},
      {FieldText{"Done.  \n  ", ""}, "go", "Go"},
      // A field's bytes that are not UTF-8 (the application's, not ours): before the cursor they
      // read as a letter, after it as no word.
      {FieldText{"bad\xff", ""}, "Go", " go"},
      {FieldText{"\xc3", ""}, "go", " go"},
      {FieldText{"ok",
                 "\xff"
                 "x"},
       "Go", " go"},
      {FieldText{"I said", ""}, "", ""},
  };
  for (const auto& c : cases) {
    const Spelling spelling{writingRulesFor("en-US"), c.phrases};
    EXPECT_EQ(placeDictation(c.text, c.field, spelling), c.placed)
        << (c.field ? "\"" + c.field->before + "|" + c.field->after + "\"" : "no field text")
        << " + \"" << c.text << "\"";
  }
}

TEST(Placement, WithoutWritingRulesOnlyASentenceStartChangesTheCase) {
  // The engine leaves a language without rules as the recogniser wrote it: a capital it has is
  // the word's own.
  const Spelling none{nullptr, {}};
  EXPECT_EQ(placeDictation("Hallo Welt", FieldText{"ich sage", ""}, none), " Hallo Welt");
  EXPECT_EQ(placeDictation("hallo welt", FieldText{"Gut.", ""}, none), " Hallo welt");
  EXPECT_EQ(placeDictation("hallo welt", FieldText{"ich sage", ""}, none), " hallo welt");
}

TEST(Placement, ScratchThatIsAnUtteranceOfItsOwn) {
  for (const char* said : {"scratch that", "Scratch that.", "SCRATCH THAT!", " scratch  that"}) {
    EXPECT_TRUE(isScratchThat(said)) << said;
  }
  for (const char* said : {"scratch", "scratch that please", "don't scratch that", ""}) {
    EXPECT_FALSE(isScratchThat(said)) << said;
  }
}

TEST(Placement, ScratchTakesBackTheLastDictationOnlyWhileItIsJustBeforeTheCursor) {
  const std::string committed = " go \u00e9t\u00e9";  // seven characters in nine bytes
  EXPECT_EQ(scratchLength(FieldText{"Hello. go \u00e9t\u00e9", ""}, committed), 7u);
  EXPECT_EQ(scratchLength(FieldText{"Hello. go \u00e9t\u00e9", " after"}, committed), 7u);
  // Typed after it, moved away from it, or a field that does not tell: nothing.
  EXPECT_EQ(scratchLength(FieldText{"Hello. go \u00e9t\u00e9!", ""}, committed), std::nullopt);
  EXPECT_EQ(scratchLength(FieldText{"Hello.", " go \u00e9t\u00e9"}, committed), std::nullopt);
  EXPECT_EQ(scratchLength(std::nullopt, committed), std::nullopt);
  EXPECT_EQ(scratchLength(FieldText{"x", ""}, ""), std::nullopt);
}

}  // namespace
}  // namespace nelo::ibus
