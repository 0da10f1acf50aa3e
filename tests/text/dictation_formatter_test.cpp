// Utterances formatted one after another, as the recogniser delivers them: what carries from
// one final text to the next, and what a text that is not final leaves alone.
#include <gtest/gtest.h>

#include "text/dictation_formatter.h"

namespace nelo {
namespace {

// One call to format() and its expected result. `text` is only what this utterance adds, including
// the leading space that joins it to the text before.
struct Utterance {
  std::string heard;
  bool isFinal = true;
  std::string text;
};

// In the last case "world period" is not final: it gives " world." and is then forgotten, so the
// final "world" still follows "Hello" and becomes " world". An empty final text changes nothing
// either: after "Hello." and "", "yes" still becomes " Yes", with its space and capital.
TEST(DictationFormatter, EachUtteranceFollowsTheFinalTextsBeforeIt) {
  const struct {
    const char* name;
    std::vector<Utterance> utterances;
  } cases[] = {
      {"a space between utterances",
       {{"go forward", true, "Go forward"}, {"ten meters", true, " 10 meters"}}},
      {"a sentence ended before capitalises the next",
       {{"hello period", true, "Hello."}, {"how are you", true, " How are you"}}},
      {"a mark at the start attaches to the text before",
       {{"hello", true, "Hello"}, {"comma world", true, ", world"}}},
      {"nothing after a line feed",
       {{"dear sam new line", true, "Dear sam\n"}, {"thanks", true, "Thanks"}}},
      {"nothing after an opening quote",
       {{"he said open quote", true, "He said \""}, {"hi", true, "hi"}}},
      {"a hyphen joins across the pause",
       {{"well hyphen", true, "Well-"}, {"known", true, "known"}}},
      {"a determiner before the pause keeps the noun",
       {{"it lasted a", true, "It lasted a"}, {"period of time", true, " period of time"}}},
      {"the phrases count in every utterance",
       {{"meet", true, "Meet"}, {"nelo period", true, " Nelo."}, {"nelo", true, " Nelo"}}},
      {"nothing heard moves nothing",
       {{"", true, ""}, {"hello period", true, "Hello."}, {"", true, ""}, {"yes", true, " Yes"}}},
      {"only a final text moves the dictation on",
       {{"hello period", false, "Hello."},
        {"hello", true, "Hello"},
        {"world period", false, " world."},
        {"world", true, " world"},
        {"again", false, " again"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The formatter carries state from call to call, so each case needs its own; a shared one
    // could give a case's first utterance a leading space or a small letter.
    DictationFormatter formatter(writingRulesFor("en-US"), {"Nelo"});
    for (const auto& utterance : c.utterances) {
      // A mismatch does not stop the loop, so later utterances of the case are still checked.
      EXPECT_EQ(formatter.format(utterance.heard, utterance.isFinal), utterance.text)
          << utterance.heard;
    }
  }
}

}  // namespace
}  // namespace nelo
