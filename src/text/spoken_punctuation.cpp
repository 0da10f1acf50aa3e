#include "text/spoken_punctuation.h"

#include <algorithm>
#include <array>

namespace nelo {

namespace {

using Capital = Piece::Capital;

struct Command {
  std::array<std::string_view, 2> words;  // the second empty for a one-word command
  std::string_view text;
  bool spaceBefore;
  bool spaceAfter;
  bool endsSentence;
};

// Closing marks attach to the word before them, opening marks to the word after; line feeds
// and the hyphen and dash attach on both sides.
constexpr std::array kCommands = std::to_array<Command>({
    {{"period", ""}, ".", false, true, true},
    {{"full", "stop"}, ".", false, true, true},
    {{"comma", ""}, ",", false, true, false},
    {{"question", "mark"}, "?", false, true, true},
    {{"exclamation", "mark"}, "!", false, true, true},
    {{"exclamation", "point"}, "!", false, true, true},
    {{"colon", ""}, ":", false, true, false},
    {{"semicolon", ""}, ";", false, true, false},
    {{"semi-colon", ""}, ";", false, true, false},
    {{"semi", "colon"}, ";", false, true, false},
    {{"new", "line"}, "\n", false, false, true},
    {{"new", "paragraph"}, "\n\n", false, false, true},
    {{"open", "quote"}, "\"", true, false, false},
    {{"close", "quote"}, "\"", false, true, false},
    {{"open", "parenthesis"}, "(", true, false, false},
    {{"close", "parenthesis"}, ")", false, true, false},
    {{"hyphen", ""}, "-", false, false, false},
    {{"dash", ""}, "\u2014", false, false, false},
});

// After these a command word is the noun it also is: "a period of time", "the new line", "each
// comma". Words that also end sentences as pronouns ("that", "her") are not among them.
constexpr std::array<std::string_view, 15> kDeterminers = {
    "a",  "an",   "the", "this", "these", "those", "each",   "every",
    "my", "your", "his", "its",  "our",   "their", "another"};

}  // namespace

std::optional<MarkMatch> matchMark(std::span<const std::string> words, size_t at,
                                   std::string_view previous) {
  if (at >= words.size()) return std::nullopt;
  if (std::find(kDeterminers.begin(), kDeterminers.end(), previous) != kDeterminers.end()) {
    return std::nullopt;
  }
  for (const Command& command : kCommands) {
    if (words[at] != command.words[0]) continue;
    const bool twoWords = !command.words[1].empty();
    if (twoWords && (at + 1 >= words.size() || words[at + 1] != command.words[1])) continue;
    return MarkMatch{twoWords ? 2u : 1u,
                     Piece{std::string(command.text), Capital::transparent, command.spaceBefore,
                           command.spaceAfter, command.endsSentence}};
  }
  return std::nullopt;
}

}  // namespace nelo
