/*
 * Lists spoken words beside the exact text expected for them, as tables a test can loop over. The
 * tables are split by capitals, punctuation, numbers and the spelling of the host's phrases, but
 * the rules overlap: sentence capitals, for one, show in all four. A change to one rule of the
 * formatter can therefore break rows in several tables.
 */
#pragma once

#include <string>
#include <vector>

namespace nelo::test {

// Words as the recogniser hears them, a dictation's whole text from its start, and the text
// the formatter must write for them.
struct FormatCase {
  // Spacing may be ragged: "  go   forward " is expected to come out as "Go forward".
  std::string heard;
  std::string text;
  std::vector<std::string> phrases = {};  // the host's contextual strings
};

// A capital follows the start of the text, a period, a question or exclamation mark and a line
// feed, but not a comma or a colon. An opening quote passes on what came before it: "period open
// quote hi" gives a capital "Hi", while "colon open quote go" keeps "go" small. "May" and "march"
// are also verbs, so the words around them decide: in "in may we march until march" the months
// follow "in" and "until", and the verb follows "we".
inline const std::vector<FormatCase>& capitalCases() {
  // Built once, on the first call, and alive until the program ends, so the returned reference
  // stays valid.
  static const std::vector<FormatCase> cases{
      {"go forward", "Go forward"},
      {"hello period how are you", "Hello. How are you"},
      {"really question mark yes exclamation mark fine", "Really? Yes! Fine"},
      {"dear sam new paragraph thanks", "Dear sam\n\nThanks"},
      {"milk new line eggs", "Milk\nEggs"},
      {"yes comma sure", "Yes, sure"},
      {"note colon buy milk", "Note: buy milk"},
      {"he said colon open quote go", "He said: \"go"},
      {"period open quote hi", ". \"Hi"},
      {"open parenthesis see below", "(See below"},
      {"i think i'm sure i'll see what i've done and i'd",
       "I think I'm sure I'll see what I've done and I'd"},
      {"on monday in january and friday's meeting", "On Monday in January and Friday's meeting"},
      {"see you on tuesday wednesday thursday saturday or sunday",
       "See you on Tuesday Wednesday Thursday Saturday or Sunday"},
      {"in may we march until march", "In May we march until March"},
      {"march twenty first or may fifth", "March 21st or May fifth"},
      // Left alone.
      {"you may go", "You may go"},
      {"the idea is it", "The idea is it"},
      {"sundays are mayors' days", "Sundays are mayors' days"},
  };
  return cases;
}

// Marks differ in which side they attach to: opening quotes and parentheses join the word after
// them, closing ones the text before, and a hyphen or dash both. A determiner turns a command back
// into a noun, so "this full stop" stays in words; "that period" still becomes "That.". In "new
// question mark" the word "new" starts no line or paragraph command, so it is kept and the mark
// after it still counts.
inline const std::vector<FormatCase>& punctuationCases() {
  static const std::vector<FormatCase> cases{
      {"stop period", "Stop."},
      {"stop full stop", "Stop."},
      {"yes comma no", "Yes, no"},
      {"why question mark", "Why?"},
      {"wow exclamation mark", "Wow!"},
      {"wow exclamation point", "Wow!"},
      {"list colon eggs", "List: eggs"},
      {"eggs semicolon milk", "Eggs; milk"},
      {"eggs semi-colon milk", "Eggs; milk"},
      {"eggs semi colon milk", "Eggs; milk"},
      {"one new line two", "One\nTwo"},
      {"one new paragraph two", "One\n\nTwo"},
      {"he said open quote hi close quote and left", "He said \"hi\" and left"},
      {"see open parenthesis below close parenthesis now", "See (below) now"},
      {"well hyphen known", "Well-known"},
      {"wait dash what", "Wait\u2014what"},
      {"end period close quote new line", "End.\"\n"},
      {"yes period period", "Yes.."},
      // A command word after a determiner is the noun it also is.
      {"it lasted a period of time", "It lasted a period of time"},
      {"the colon and each comma", "The colon and each comma"},
      {"a new line of products", "A new line of products"},
      {"the question mark and an exclamation point", "The question mark and an exclamation point"},
      {"add a dash of salt", "Add a dash of salt"},
      {"this full stop", "This full stop"},
      // Left alone.
      {"periods and commas", "Periods and commas"},
      {"open the door and close it", "Open the door and close it"},
      {"new question mark", "New?"},
      {"mark my words stop", "Mark my words stop"},
      {"that period", "That."},
  };
  return cases;
}

// Numbers below ten stay in words unless something such as a percent, a currency, a listed unit or
// a time calls for digits: "five minutes" stays, "five meters" becomes "5 meters". Four-digit
// results have no comma, as "twenty five hundred" is 25 times 100, written "2500", but with money
// or a unit they do, as in "1,500 meters". From five digits on the comma is expected anyway:
// "10,000".
inline const std::vector<FormatCase>& numberCases() {
  // Two neighbouring numbers can be a year or a time: "twenty ten" joins to 2010, while "eleven
  // twelve" reads as the time 11:12. An "and" with no number after it is not part of the number,
  // so "two thousand and" gives "2000 and".
  static const std::vector<FormatCase> cases{
      {"go forward ten meters", "Go forward 10 meters"},
      {"twenty five", "25"},
      {"one hundred and five", "105"},
      {"one hundred five", "105"},
      {"two thousand twenty six", "2026"},
      {"two thousand and twenty six", "2026"},
      {"nineteen eighty four", "1984"},
      {"twenty twenty six", "2026"},
      {"nineteen oh five", "1905"},
      {"nineteen hundred", "1900"},
      {"twenty five hundred", "2500"},
      {"ten thousand", "10,000"},
      {"three hundred forty two thousand", "342,000"},
      {"one million two hundred thousand and one", "1,200,001"},
      {"three million", "3 million"},
      {"nine hundred million", "900 million"},
      {"it was fifty seven", "It was 57"},
      {"twenty ten", "2010"},
      // Below ten before percent, a currency or a unit.
      {"fifty percent", "50%"},
      {"five percent", "5%"},
      {"five per cent", "5%"},
      {"five dollars", "$5"},
      {"one dollar", "$1"},
      {"twenty euros", "\u20ac20"},
      {"five billion dollars", "$5 billion"},
      // An amount of money or of a unit is never a year: its thousands get a comma.
      {"one thousand two hundred dollars", "$1,200"},
      {"fifteen hundred meters", "1,500 meters"},
      {"five meters and two kilograms", "5 meters and 2 kilograms"},
      {"zero degrees", "0 degrees"},
      {"three cents", "3 cents"},
      // Ordinals.
      {"tenth", "10th"},
      {"eleventh twelfth thirteenth", "11th 12th 13th"},
      {"twenty first twenty second twenty third twenty fourth", "21st 22nd 23rd 24th"},
      {"one hundred and first", "101st"},
      {"two thousandth", "2000th"},
      {"first second third", "First second third"},
      // Times.
      {"three o'clock", "3 o'clock"},
      {"three pm", "3 PM"},
      {"three thirty pm", "3:30 PM"},
      {"ten a.m.", "10 AM"},
      {"twelve oh five p m", "12:05 PM"},
      {"eleven fifteen am", "11:15 AM"},
      {"meet at three thirty", "Meet at 3:30"},
      {"until ten forty five", "Until 10:45"},
      {"the train leaves ten thirty", "The train leaves 10:30"},
      {"eleven twelve", "11:12"},
      // Left alone.
      {"one of them", "One of them"},
      {"two people and nine cats", "Two people and nine cats"},
      {"five minutes", "Five minutes"},
      {"one two three", "One two three"},
      {"a hundred times", "A hundred times"},
      {"hundreds of thousands", "Hundreds of thousands"},
      {"a third of the second", "A third of the second"},
      {"percent", "Percent"},
      {"dollars", "Dollars"},
      {"i am here", "I am here"},
      {"two thousand and", "2000 and"},
  };
  return cases;
}

// A phrase matches whatever the case of the heard words, and its own spelling is written. It wins
// over the other rules: in "my period tracker period" the first "period" belongs to the phrase and
// only the second is a mark, and "Ninety Nine Problems" does not become 99.
inline const std::vector<FormatCase>& spellingCases() {
  // The longer match wins even when listed later, so "nelo speech" takes "Nelo Speech" over
  // "Nelo"; when "Nelo Speech Engine" is heard only in part, the shorter "Nelo" still applies. At
  // a sentence start an all-small phrase gets its capital, but "iPhone" keeps its small first
  // letter.
  static const std::vector<FormatCase> cases{
      {"meet nelo at noon", "Meet Nelo at noon", {"Nelo"}},
      {"ask o'brien", "Ask O'Brien", {"O'Brien"}},
      {"iphone sales", "iPhone sales", {"iPhone"}},
      {"ask dr o'brien", "Ask Dr. O'Brien", {"Dr. O'Brien,"}},
      {"jean luc picard", "Jean-Luc Picard", {"Jean-Luc Picard"}},
      {"jean-luc picard", "Jean-Luc Picard", {"Jean-Luc Picard"}},
      {"nelo speech and nelo", "Nelo Speech and Nelo", {"Nelo", "Nelo Speech"}},
      {"i saw the who", "I saw The Who", {"The Who"}},
      {"my period tracker period", "My Period Tracker.", {"Period Tracker"}},
      {"ninety nine problems", "Ninety Nine Problems", {"Ninety Nine Problems"}},
      {"hi period nelo said hi", "Hi. Nelo said hi", {"nelo"}},
      {"  go   forward ", "Go forward", {"\tgo\n forward"}},
      {"meet nelo", "Meet NELO", {"NELO", "Nelo"}},  // the first of equal ones
      {"nelo speech is", "Nelo speech is", {"Nelo Speech Engine", "Nelo"}},
      // Left alone: a phrase counts whole, and white space or nothing is no phrase.
      {"i saw the band", "I saw the band", {"The Who"}},
      {"and picard said", "And picard said", {"Jean-Luc Picard"}},
      {"go there", "Go there", {"", "  ", "!!!"}},
      // A control character is in no spelling to paste.
      {"go forward", "Go forward", {"GO\x07 FORWARD", "GO \x7F", "GO \xC2\x85"}},
  };
  return cases;
}

}  // namespace nelo::test
