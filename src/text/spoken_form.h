#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nelo {

// One word a person says when reading a written text aloud.
struct SpokenWord {
  std::string said;  // as the recogniser writes it: lower case, the dictionary's spelling
  // The word as the text wrote it ("Kubernetes", "iPhone"), when it was written as a word; empty
  // for words that say something else (a number, a symbol, a part of a URL).
  std::string written;
};
using SpokenSentence = std::vector<SpokenWord>;

// The sentences a person says when reading `text` aloud in the language a tag names: the
// formatter's work undone, with its tables. In English: numbers as words ("25" "twenty five",
// "1,200" "one thousand two hundred", "3.5" "three point five", "21st" "twenty first"), years in
// pairs ("1984" "nineteen eighty four"), clock times ("3:30 PM" "three thirty p.m."), dates
// ("2026-01-04" and "January 4, 2026" "january fourth twenty twenty six"), currency ("$5" "five
// dollars"), percentages, units after a number ("5 km" "five kilometers") and abbreviations
// ("Dr." "doctor"; data/en/spoken-abbreviations.tsv); URLs and e-mail addresses as they are said
// ("www.example.com/docs" "w w w dot example dot com slash docs"), and code-like tokens as their
// words ("snake_case", "camelCase", "--dry-run" "dry run"). A sentence ends at ".", "!" or "?"
// (not an abbreviation's dot) and at a paragraph's end (a blank line). Words written in another
// script stay as written, in lower case where ASCII has one. Other languages get their words
// alone: lower case, without punctuation, numbers and symbols left out.
std::vector<SpokenSentence> spokenSentences(std::string_view languageTag, std::string_view text);

// The words that say a whole number in English: 1984 gives "one thousand nine hundred eighty
// four"; as an ordinal, "... eighty fourth".
std::vector<std::string> englishNumberWords(int64_t value, bool ordinal = false);

}  // namespace nelo
