/*
 * Turns heard words into pieces and joins them into one text. At each position pieces tries a host
 * spelling, then a number, then a mark, and falls back to an ordinary word, so a host's "Forty
 * Two" wins over 42. The caller's Continuation links one call to the next: pieces updates its
 * lastWord, and layOut gets the whole of it.
 */
#include "text/text_formatter.h"

#include "text/phrase_tokens.h"
#include "text/spoken_numbers.h"
#include "text/spoken_punctuation.h"
#include "text/text_layout.h"
#include "text/word_capitals.h"

namespace nelo {

namespace {

bool hasCapital(const std::string& text) {
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

}  // namespace

TextFormatter::TextFormatter(const std::vector<std::string>& hostSpellings)
    : spellings_(hostSpellings) {}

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
      // A spelling with capitals is the host's to the letter, even at a sentence's start.
      const auto capital =
          hasCapital(*spelled->spelling) ? Piece::Capital::fixed : Piece::Capital::word;
      formatted.push_back({*spelled->spelling, capital});
      at += spelled->words;
      // Forgetting the earlier word keeps a determiner from reaching past the phrase: in "the",
      // phrase, "period", the last is a mark.
      previous.clear();
    } else if (auto number = matchNumber(words, at)) {
      formatted.push_back({std::move(number->text), Piece::Capital::fixed});
      at += number->words;
      previous.clear();
    } else if (auto mark = matchMark(words, at, previous)) {
      formatted.push_back(std::move(mark->mark));
      at += mark->words;
      previous.clear();
    } else {
      formatted.push_back({properCase(words, at, previous)});
      previous = words[at];
      ++at;
    }
  }
  return formatted;
}

}  // namespace nelo
