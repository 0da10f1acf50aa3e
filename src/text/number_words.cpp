/*
 * One constant table serves both directions: numberWord scans it by word, numberWordFor by value
 * and ordinal flag. Number spelling in spoken_form.cpp combines them to make an ordinal, reading
 * the last cardinal word back to its value and asking for that value's ordinal, so "forty two"
 * becomes "forty second".
 */
#include "text/number_words.h"

#include <array>
#include <utility>

namespace nelo {

namespace {

using Kind = NumberWord::Kind;

struct Entry {
  std::string_view word;
  NumberWord number;
};

// A cardinal and its ordinal share kind and value and differ only in the flag, which is what lets
// one be turned into the other. Each pair of value and flag occurs once; a second word for the
// same pair would be understood by numberWord but never returned by numberWordFor, which stops at
// the first.
constexpr std::array kNumberWords = std::to_array<Entry>({
    {"zero", {Kind::unit, 0, false}},
    {"one", {Kind::unit, 1, false}},
    {"two", {Kind::unit, 2, false}},
    {"three", {Kind::unit, 3, false}},
    {"four", {Kind::unit, 4, false}},
    {"five", {Kind::unit, 5, false}},
    {"six", {Kind::unit, 6, false}},
    {"seven", {Kind::unit, 7, false}},
    {"eight", {Kind::unit, 8, false}},
    {"nine", {Kind::unit, 9, false}},
    {"ten", {Kind::teen, 10, false}},
    {"eleven", {Kind::teen, 11, false}},
    {"twelve", {Kind::teen, 12, false}},
    {"thirteen", {Kind::teen, 13, false}},
    {"fourteen", {Kind::teen, 14, false}},
    {"fifteen", {Kind::teen, 15, false}},
    {"sixteen", {Kind::teen, 16, false}},
    {"seventeen", {Kind::teen, 17, false}},
    {"eighteen", {Kind::teen, 18, false}},
    {"nineteen", {Kind::teen, 19, false}},
    {"twenty", {Kind::tens, 20, false}},
    {"thirty", {Kind::tens, 30, false}},
    {"forty", {Kind::tens, 40, false}},
    {"fifty", {Kind::tens, 50, false}},
    {"sixty", {Kind::tens, 60, false}},
    {"seventy", {Kind::tens, 70, false}},
    {"eighty", {Kind::tens, 80, false}},
    {"ninety", {Kind::tens, 90, false}},
    {"hundred", {Kind::hundred, 100, false}},
    {"thousand", {Kind::scale, 1000, false}},
    {"million", {Kind::scale, 1000000, false}},
    {"billion", {Kind::scale, 1000000000, false}},
    {"first", {Kind::unit, 1, true}},
    {"second", {Kind::unit, 2, true}},
    {"third", {Kind::unit, 3, true}},
    {"fourth", {Kind::unit, 4, true}},
    {"fifth", {Kind::unit, 5, true}},
    {"sixth", {Kind::unit, 6, true}},
    {"seventh", {Kind::unit, 7, true}},
    {"eighth", {Kind::unit, 8, true}},
    {"ninth", {Kind::unit, 9, true}},
    {"tenth", {Kind::teen, 10, true}},
    {"eleventh", {Kind::teen, 11, true}},
    {"twelfth", {Kind::teen, 12, true}},
    {"thirteenth", {Kind::teen, 13, true}},
    {"fourteenth", {Kind::teen, 14, true}},
    {"fifteenth", {Kind::teen, 15, true}},
    {"sixteenth", {Kind::teen, 16, true}},
    {"seventeenth", {Kind::teen, 17, true}},
    {"eighteenth", {Kind::teen, 18, true}},
    {"nineteenth", {Kind::teen, 19, true}},
    {"twentieth", {Kind::tens, 20, true}},
    {"thirtieth", {Kind::tens, 30, true}},
    {"fortieth", {Kind::tens, 40, true}},
    {"fiftieth", {Kind::tens, 50, true}},
    {"sixtieth", {Kind::tens, 60, true}},
    {"seventieth", {Kind::tens, 70, true}},
    {"eightieth", {Kind::tens, 80, true}},
    {"ninetieth", {Kind::tens, 90, true}},
    {"hundredth", {Kind::hundred, 100, true}},
    {"thousandth", {Kind::scale, 1000, true}},
    {"millionth", {Kind::scale, 1000000, true}},
    {"billionth", {Kind::scale, 1000000000, true}},
});

}  // namespace

// Compound values have no entry, so a caller splits them first: 47 is asked for as 40 and then 7.
// The returned view points at a string literal and stays valid for the whole program.
std::string_view numberWordFor(int64_t value, bool ordinal) {
  for (const Entry& entry : kNumberWords) {
    if (entry.number.value == value && entry.number.ordinal == ordinal) return entry.word;
  }
  // Ordinal zero ends here too, which is why englishNumberWords writes "zeroth" itself.
  return {};
}

// The comparison is exact, so the word must already be lower case and single: "Seven" and
// "twenty-one" both give none. "second" is read as the ordinal of 2, whatever the speaker meant.
std::optional<NumberWord> numberWord(std::string_view word) {
  for (const Entry& entry : kNumberWords) {
    if (entry.word == word) return entry.number;
  }
  return std::nullopt;
}

}  // namespace nelo
