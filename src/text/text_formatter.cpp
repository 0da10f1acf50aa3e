#include "text/text_formatter.h"

#include "text/phrase_tokens.h"
#include "text/spoken_punctuation.h"
#include "text/text_layout.h"

namespace nelo {

namespace {

bool hasCapital(const std::string& text) {
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

}  // namespace

TextFormatter::TextFormatter(const WritingRules* rules,
                             const std::vector<std::string>& hostSpellings)
    : rules_(rules), spellings_(hostSpellings) {}

std::string TextFormatter::format(std::string_view words, Continuation& where) const {
  const auto heard = phraseTokens(words);
  // Without words, `where` stays as it was.
  if (heard.empty()) return {};
  const std::vector<Piece> formatted = pieces(heard, where.lastWord);
  return layOut(formatted, where);
}

std::vector<Piece> TextFormatter::pieces(const std::vector<std::string>& words,
                                         std::string& previous) const {
  std::vector<Piece> formatted;
  for (size_t at = 0; at < words.size();) {
    if (const auto spelled = spellings_.match(words, at)) {
      // A spelling with capitals is the host's to the letter, even at a sentence's start; so is
      // every spelling where no rules say where sentences start.
      const auto capital =
          !rules_ || hasCapital(*spelled->spelling) ? Piece::Capital::fixed : Piece::Capital::word;
      formatted.push_back({*spelled->spelling, capital});
      at += spelled->words;
      previous.clear();
    } else if (!rules_) {
      // A word as the recogniser wrote it, even at a sentence's start.
      formatted.push_back({words[at], Piece::Capital::fixed});
      ++at;
    } else if (auto number = rules_->number(words, at)) {
      formatted.push_back({std::move(number->text), Piece::Capital::fixed});
      at += number->words;
      previous.clear();
    } else if (auto mark = matchMark(rules_->marks, rules_->markDeterminers, words, at, previous)) {
      formatted.push_back(std::move(mark->mark));
      at += mark->words;
      previous.clear();
    } else {
      formatted.push_back({rules_->properCase(words, at, previous)});
      previous = words[at];
      ++at;
    }
  }
  return formatted;
}

}  // namespace nelo
