#include "text/writing_rules.h"

#include "text/english_tables.h"
#include "text/word_capitals.h"

namespace nelo {

namespace {

// After these an English mark's words are the nouns they also are: "a period of time", "the new
// line", "each comma". Words that also end sentences as pronouns ("that", "her") are not among
// them.
constexpr std::string_view kEnglishDeterminers[] = {"a",     "an",   "the",   "this",  "these",
                                                    "those", "each", "every", "my",    "your",
                                                    "his",   "its",  "our",   "their", "another"};

const WritingRules& english() {
  static const WritingRules rules{
      readSpokenMarks(kEnglishSpokenPunctuation),
      {std::begin(kEnglishDeterminers), std::end(kEnglishDeterminers)},
      &matchNumber,
      &properCase,
  };
  return rules;
}

bool namesLanguage(std::string_view tag, std::string_view language) {
  if (tag.size() < language.size()) return false;
  for (size_t i = 0; i < language.size(); ++i) {
    const char c = tag[i] >= 'A' && tag[i] <= 'Z' ? char(tag[i] - 'A' + 'a') : tag[i];
    if (c != language[i]) return false;
  }
  return tag.size() == language.size() || tag[language.size()] == '-' ||
         tag[language.size()] == '_';
}

}  // namespace

std::vector<std::string> WritingRules::favouredPhrases() const {
  std::vector<std::string> phrases;
  for (const auto& mark : marks) {
    if (!mark.favoured) continue;
    std::string phrase;
    for (const auto& word : mark.said) phrase += (phrase.empty() ? "" : " ") + word;
    phrases.push_back(std::move(phrase));
  }
  return phrases;
}

const WritingRules* writingRulesFor(std::string_view tag) {
  if (namesLanguage(tag, "en")) return &english();
  return nullptr;
}

}  // namespace nelo
