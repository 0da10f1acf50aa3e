/*
 * Decides the case of one word by looking it up in fixed lists, and consults its neighbours only
 * for the two months that are also verbs. The lists are lower case and matching is exact, so words
 * are expected in lower case; a word that matches nothing comes back unchanged.
 */
#include "text/word_capitals.h"

#include <algorithm>
#include <array>

#include "text/number_words.h"

namespace nelo {

namespace {

constexpr std::array<std::string_view, 5> kPronounI = {"i", "i'm", "i'll", "i've", "i'd"};

constexpr std::array<std::string_view, 17> kNames = {
    "monday", "tuesday",   "wednesday", "thursday", "friday",  "saturday",
    "sunday", "january",   "february",  "april",    "june",    "july",
    "august", "september", "october",   "november", "december"};

// Months that are also verbs.
constexpr std::array<std::string_view, 2> kVerbMonths = {"may", "march"};

constexpr std::array<std::string_view, 11> kBeforeMonth = {
    "in", "of", "since", "until", "till", "during", "early", "late", "mid", "from", "through"};

bool isAmong(std::string_view word, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// A day of the month said after the month: an ordinal, or a number from ten up.
bool isDayAfterMonth(std::string_view word) {
  const auto number = numberWord(word);
  if (!number) return false;
  if (number->ordinal)
    return number->kind != NumberWord::Kind::hundred && number->kind != NumberWord::Kind::scale;
  // Twenty and thirty also stand for the first half of a compound, so "twenty" alone is enough in
  // "march twenty first".
  return number->kind == NumberWord::Kind::teen || number->value == 20 || number->value == 30;
}

std::string capitalised(std::string word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = char(word[0] - 'a' + 'A');
  return word;
}

}  // namespace

std::string properCase(std::span<const std::string> words, size_t at, std::string_view previous) {
  const std::string& word = words[at];
  if (isAmong(word, kPronounI)) return capitalised(word);
  std::string_view base = word;
  // Only the lookup drops the "'s": the capital goes on the whole word, so "monday's" becomes
  // "Monday's".
  if (base.ends_with("'s")) base.remove_suffix(2);
  if (isAmong(base, kNames)) return capitalised(word);
  if (isAmong(base, kVerbMonths)) {
    // The last word has no successor to read, so there `previous` alone decides.
    const bool dayFollows = at + 1 < words.size() && isDayAfterMonth(words[at + 1]);
    if (dayFollows || isAmong(previous, kBeforeMonth)) return capitalised(word);
  }
  return word;
}

}  // namespace nelo
