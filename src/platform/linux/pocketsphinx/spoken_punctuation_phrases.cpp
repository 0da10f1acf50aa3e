/*
 * Answers with the favoured phrases of the tag's writing rules, or an empty list without rules.
 */
#include "platform/linux/pocketsphinx/spoken_punctuation_phrases.h"

#include "text/writing_rules.h"

namespace nelo {

std::vector<std::string> spokenPunctuationPhrases(std::string_view languageTag) {
  const WritingRules* rules = writingRulesFor(languageTag);
  return rules ? rules->favouredPhrases() : std::vector<std::string>{};
}

}  // namespace nelo
