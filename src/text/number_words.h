#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nelo {

// A spoken number word: "seven", "nineteen", "forty", "hundred", "million", or their ordinals
// ("seventh", "fortieth", "hundredth").
struct NumberWord {
  enum class Kind { unit, teen, tens, hundred, scale };
  Kind kind = Kind::unit;
  int64_t value = 0;  // 0 to 9 for units, 10 to 19 for teens, 100 for hundred, 1000... for scales
  bool ordinal = false;
};

std::optional<NumberWord> numberWord(std::string_view word);

// The word that says a unit, a teen, a tens, the hundred or a scale, cardinal or ordinal
// (numberWord's inverse: 40 gives "forty", 40 ordinal "fortieth"); empty for other values.
std::string_view numberWordFor(int64_t value, bool ordinal);

}  // namespace nelo
