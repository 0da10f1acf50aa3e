#include "text/spoken_numbers.h"

#include <algorithm>
#include <array>

#include "text/number_words.h"

namespace nelo {

namespace {

using Kind = NumberWord::Kind;
using Words = std::span<const std::string>;

struct Parsed {
  int64_t value = 0;
  size_t end = 0;  // the index after its last word
  bool ordinal = false;
  bool plain = false;     // one or two words below a hundred ("nineteen", "eighty four")
  int64_t lastScale = 0;  // the last scale word in it (1000...), or 0
  bool endsWithScale = false;
};

// Words after a number that make it a measurement, written in digits even below ten. Spans of
// time ("five minutes") are not among them: they read as words in running text.
constexpr std::array<std::string_view, 58> kUnits = {
    "meter",      "meters",      "metre",      "metres",      "kilometer",  "kilometers",
    "kilometre",  "kilometres",  "centimeter", "centimeters", "centimetre", "centimetres",
    "millimeter", "millimeters", "millimetre", "millimetres", "mile",       "miles",
    "foot",       "feet",        "inch",       "inches",      "yard",       "yards",
    "kilogram",   "kilograms",   "kilo",       "kilos",       "gram",       "grams",
    "pound",      "pounds",      "ounce",      "ounces",      "ton",        "tons",
    "liter",      "liters",      "litre",      "litres",      "gallon",     "gallons",
    "degree",     "degrees",     "volt",       "volts",       "watt",       "watts",
    "kilobyte",   "kilobytes",   "megabyte",   "megabytes",   "gigabyte",   "gigabytes",
    "terabyte",   "terabytes",   "cent",       "cents",
};

bool isUnit(std::string_view word) {
  return std::find(kUnits.begin(), kUnits.end(), word) != kUnits.end();
}

constexpr Currency kCurrencies[] = {{"$", "dollar", "dollars"}, {"€", "euro", "euros"}};

// The symbol written before an amount of the currency `word` names.
std::optional<std::string_view> currencySymbol(std::string_view word) {
  for (const Currency& currency : kCurrencies) {
    if (word == currency.singular || word == currency.plural) return currency.symbol;
  }
  return std::nullopt;
}

std::optional<NumberWord> wordAt(Words words, size_t at) {
  if (at >= words.size()) return std::nullopt;
  return numberWord(words[at]);
}

// 0 to 99: a unit, a teen, a tens word, or a tens word and a unit.
std::optional<Parsed> belowHundred(Words words, size_t at) {
  const auto first = wordAt(words, at);
  if (!first || first->kind == Kind::hundred || first->kind == Kind::scale) return std::nullopt;
  Parsed parsed{first->value, at + 1, first->ordinal, true};
  if (first->kind == Kind::tens && !first->ordinal) {
    if (const auto unit = wordAt(words, at + 1); unit && unit->kind == Kind::unit && unit->value) {
      parsed.value += unit->value;
      parsed.ordinal = unit->ordinal;
      parsed.end = at + 2;
    }
  }
  return parsed;
}

// 0 to 999: below a hundred, possibly times "hundred" and then "and" and below a hundred.
std::optional<Parsed> belowThousand(Words words, size_t at) {
  auto parsed = belowHundred(words, at);
  if (!parsed || parsed->ordinal || parsed->value == 0) return parsed;
  const auto hundred = wordAt(words, parsed->end);
  if (!hundred || hundred->kind != Kind::hundred) return parsed;
  parsed->value *= 100;
  parsed->end += 1;
  parsed->plain = false;
  parsed->ordinal = hundred->ordinal;
  if (parsed->ordinal) return parsed;
  size_t rest = parsed->end;
  if (rest < words.size() && words[rest] == "and") ++rest;
  if (const auto tail = belowHundred(words, rest); tail && tail->value) {
    parsed->value += tail->value;
    parsed->ordinal = tail->ordinal;
    parsed->end = tail->end;
  }
  return parsed;
}

bool scaleFollows(Words words, size_t at) {
  const auto next = wordAt(words, at);
  return next && (next->kind == Kind::scale || next->kind == Kind::hundred);
}

// A whole cardinal or ordinal: groups below a thousand times falling scales ("two million three
// hundred thousand and five").
std::optional<Parsed> number(Words words, size_t at) {
  std::optional<Parsed> whole;
  size_t next = at;
  int64_t lastScale = 0;
  for (;;) {
    size_t groupAt = next;
    if (whole && groupAt < words.size() && words[groupAt] == "and") ++groupAt;
    const auto group = belowThousand(words, groupAt);
    if (!group) break;
    const auto scale = wordAt(words, group->end);
    const bool scaled = !group->ordinal && group->value && scale && scale->kind == Kind::scale &&
                        (lastScale == 0 || scale->value < lastScale);
    if (whole && (!scaled && scale && scale->kind == Kind::scale)) break;
    if (!scaled) {
      if (whole) {
        whole->value += group->value;
        whole->end = group->end;
        whole->ordinal = group->ordinal;
        whole->endsWithScale = false;
      } else {
        whole = group;
      }
      break;
    }
    lastScale = scale->value;
    const int64_t value = group->value * scale->value + (whole ? whole->value : 0);
    whole = Parsed{value, group->end + 1, scale->ordinal, false, lastScale, true};
    if (scale->ordinal) break;
    next = whole->end;
  }
  return whole;
}

// Years said in pairs: "nineteen eighty four", "twenty twenty six", "nineteen oh five".
void joinPair(Words words, Parsed& parsed) {
  if (!parsed.plain || parsed.ordinal || parsed.value < 10) return;
  const size_t at = parsed.end;
  if (at < words.size() && words[at] == "oh") {
    const auto unit = wordAt(words, at + 1);
    if (unit && unit->kind == Kind::unit && unit->value && !unit->ordinal) {
      parsed = Parsed{parsed.value * 100 + unit->value, at + 2, false, false};
    }
    return;
  }
  const auto second = belowHundred(words, at);
  if (!second || second->value < 10 || scaleFollows(words, second->end)) return;
  parsed = Parsed{parsed.value * 100 + second->value, second->end, second->ordinal, false};
}

std::string withOrdinalSuffix(int64_t value) {
  std::string text = digits(value);
  const int64_t lastTwo = value % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return text + "th";
  switch (value % 10) {
    case 1:
      return text + "st";
    case 2:
      return text + "nd";
    case 3:
      return text + "rd";
    default:
      return text + "th";
  }
}

// A round number of millions or billions said with its scale word stays so: "3 million".
std::string cardinalText(const Parsed& parsed, int64_t groupFrom) {
  if (parsed.endsWithScale && parsed.lastScale >= 1000000) {
    const std::string_view name = parsed.lastScale == 1000000 ? " million" : " billion";
    return digits(parsed.value / parsed.lastScale, groupFrom) + std::string(name);
  }
  return digits(parsed.value, groupFrom);
}

// "am", "a.m.", "a m" (and the same for pm) at words[at]: "AM" or "PM" and its word count.
std::optional<std::pair<std::string, size_t>> meridiem(Words words, size_t at) {
  if (at >= words.size()) return std::nullopt;
  const std::string& word = words[at];
  if (word == "am" || word == "a.m.") return std::pair{std::string("AM"), size_t(1)};
  if (word == "pm" || word == "p.m.") return std::pair{std::string("PM"), size_t(1)};
  if ((word == "a" || word == "p") && at + 1 < words.size() && words[at + 1] == "m") {
    return std::pair{std::string(word == "a" ? "AM" : "PM"), size_t(2)};
  }
  return std::nullopt;
}

// A clock time from an hour (one to twelve): "three o'clock", "three pm", "three thirty pm",
// "twelve oh five". An hour and its minutes are a time even without "am" or "pm": said so,
// they are one far more often than a year or a count ("ten thirty", not 1030).
std::optional<NumberMatch> clockTime(Words words, size_t at) {
  const auto hour = wordAt(words, at);
  if (!hour || hour->ordinal || hour->value < 1 || hour->value > 12 || hour->kind == Kind::tens) {
    return std::nullopt;
  }
  const std::string hourText = std::to_string(hour->value);
  const size_t next = at + 1;
  if (next < words.size() && words[next] == "o'clock") {
    return NumberMatch{2, hourText + " o'clock"};
  }
  if (const auto half = meridiem(words, next)) {
    return NumberMatch{1 + half->second, hourText + " " + half->first};
  }
  std::string minutes;
  size_t end = 0;
  if (next < words.size() && words[next] == "oh") {
    const auto unit = wordAt(words, next + 1);
    if (!unit || unit->kind != Kind::unit || !unit->value || unit->ordinal) return std::nullopt;
    minutes = "0" + std::to_string(unit->value);
    end = next + 2;
  } else {
    const auto tail = belowHundred(words, next);
    if (!tail || tail->ordinal || tail->value < 10 || tail->value > 59 ||
        scaleFollows(words, tail->end)) {
      return std::nullopt;
    }
    minutes = std::to_string(tail->value);
    end = tail->end;
  }
  const std::string time = hourText + ":" + minutes;
  if (const auto half = meridiem(words, end)) {
    return NumberMatch{end + half->second - at, time + " " + half->first};
  }
  return NumberMatch{end - at, time};
}

}  // namespace

std::span<const Currency> currencies() {
  return kCurrencies;
}

std::string digits(int64_t value, int64_t groupFrom) {
  std::string plain = std::to_string(value);
  if (value < groupFrom) return plain;
  std::string grouped;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (i > 0 && (plain.size() - i) % 3 == 0) grouped += ',';
    grouped += plain[i];
  }
  return grouped;
}

std::optional<NumberMatch> matchNumber(Words words, size_t at) {
  if (auto time = clockTime(words, at)) return time;
  auto parsed = number(words, at);
  if (!parsed) return std::nullopt;
  joinPair(words, *parsed);
  const size_t count = parsed->end - at;
  if (parsed->ordinal) {
    if (parsed->value < 10) return std::nullopt;
    return NumberMatch{count, withOrdinalSuffix(parsed->value)};
  }
  const size_t end = parsed->end;
  const std::string_view after = end < words.size() ? std::string_view(words[end]) : "";
  // Before a currency or a unit, four digits are an amount, never a year.
  const auto currency = currencySymbol(after);
  const std::string text = cardinalText(*parsed, currency || isUnit(after) ? 1000 : 10000);
  if (after == "percent") return NumberMatch{count + 1, text + "%"};
  if (after == "per" && end + 1 < words.size() && words[end + 1] == "cent") {
    return NumberMatch{count + 2, text + "%"};
  }
  if (currency) return NumberMatch{count + 1, std::string(*currency) + text};
  if (parsed->value < 10 && !isUnit(after)) return std::nullopt;
  return NumberMatch{count, text};
}

}  // namespace nelo
