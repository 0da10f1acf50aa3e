#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nelo {

struct NumberMatch {
  size_t words = 0;  // how many words it replaces
  std::string text;  // "25", "$5", "50%", "21st", "3:30 PM"
};

// The number spoken from words[at], when a reader expects it in digits: from 10 up, any
// number before "percent", a currency or a unit, ordinals from 10th up, clock times. None when
// it stays as words ("one of them", "third").
std::optional<NumberMatch> matchNumber(std::span<const std::string> words, size_t at);

// A currency a reader writes as a symbol before the amount: "$5" for "five dollars".
struct Currency {
  std::string_view symbol;
  std::string_view singular;
  std::string_view plural;
};
std::span<const Currency> currencies();

// A value in digits: commas from 10,000 up (a four-digit number may be a year), or from
// `groupFrom` where it cannot be one (an amount of money or of a unit: "$1,200").
std::string digits(int64_t value, int64_t groupFrom = 10000);

}  // namespace nelo
