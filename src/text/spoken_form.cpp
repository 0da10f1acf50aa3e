#include "text/spoken_form.h"

#include <array>
#include <cctype>
#include <optional>

#include "text/english_tables.h"
#include "text/number_words.h"
#include "text/phrase_tokens.h"
#include "text/spoken_marks.h"
#include "text/spoken_numbers.h"
#include "text/writing_rules.h"

namespace nelo {

namespace {

using WordList = std::vector<std::string>;

constexpr std::array<std::string_view, 12> kMonths = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!isAsciiDigit(c)) return false;
  }
  return true;
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return result;
}

void append(WordList& to, const WordList& words) {
  to.insert(to.end(), words.begin(), words.end());
}

// A whole number from its digits, if it has at most 15 of them.
std::optional<int64_t> valueOf(std::string_view digits) {
  if (!isAllDigits(digits) || digits.size() > 15) return std::nullopt;
  int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

// "1,200" and "10,000,000": digits grouped by threes.
std::optional<int64_t> groupedValue(std::string_view text) {
  if (text.find(',') == std::string_view::npos) return valueOf(text);
  std::string plain;
  size_t group = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',') {
      if ((plain.empty() || plain.size() > 3) && i == 0) return std::nullopt;
      if (group != 3 && plain.size() != group) return std::nullopt;
      group = 0;
      continue;
    }
    if (!isAsciiDigit(text[i])) return std::nullopt;
    plain += text[i];
    ++group;
  }
  if (group != 3) return std::nullopt;
  return valueOf(plain);
}

void belowThousandWords(int64_t value, WordList& words) {
  if (value >= 100) {
    words.emplace_back(numberWordFor(value / 100, false));
    words.emplace_back("hundred");
    value %= 100;
  }
  if (value == 0) return;
  if (value < 20) {
    words.emplace_back(numberWordFor(value, false));
  } else {
    words.emplace_back(numberWordFor(value / 10 * 10, false));
    if (value % 10) words.emplace_back(numberWordFor(value % 10, false));
  }
}

// Digits said one by one: "007" "zero zero seven", the decimals of "3.14".
WordList digitWords(std::string_view digits) {
  WordList words;
  for (const char c : digits) words.emplace_back(numberWordFor(c - '0', false));
  return words;
}

// A year as it is said: in pairs from 1100 to 1999 and from 2010 ("nineteen oh five", "twenty
// twenty six", "nineteen hundred"), as a number from 2000 to 2009 ("two thousand five").
std::optional<WordList> yearWords(std::string_view text) {
  const auto year = text.size() == 4 ? valueOf(text) : std::nullopt;
  if (!year || *year < 1100 || *year > 2099 || (*year >= 2000 && *year < 2010)) {
    return std::nullopt;
  }
  WordList words = englishNumberWords(*year / 100);
  const int64_t rest = *year % 100;
  if (rest == 0) {
    words.emplace_back("hundred");
  } else if (rest < 10) {
    words.emplace_back("oh");
    words.emplace_back(numberWordFor(rest, false));
  } else {
    append(words, englishNumberWords(rest));
  }
  return words;
}

// A number as written in running text: a year, a grouped or plain whole number, a decimal.
std::optional<WordList> numberWords(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '-' || text.front() == '+') {
    auto rest = numberWords(text.substr(1));
    if (!rest) return std::nullopt;
    rest->insert(rest->begin(), text.front() == '-' ? "minus" : "plus");
    return rest;
  }
  if (auto year = yearWords(text)) return year;
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::optional<WordList> words;
  if (whole.size() > 1 && whole.front() == '0' && isAllDigits(whole)) {
    words = digitWords(whole);
  } else if (const auto value = groupedValue(whole)) {
    words = englishNumberWords(*value);
  }
  if (!words || point == std::string_view::npos) return words;
  const std::string_view decimals = text.substr(point + 1);
  if (!isAllDigits(decimals)) return std::nullopt;
  words->emplace_back("point");
  append(*words, digitWords(decimals));
  return words;
}

std::optional<size_t> monthNumber(std::string_view word) {
  const std::string name = lower(word);
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (name == kMonths[i]) return i + 1;
  }
  return std::nullopt;
}

// A day of the month written as a number ("4", "4th", "04"), or none.
std::optional<int64_t> dayOfMonth(std::string_view text) {
  for (const std::string_view suffix : {"st", "nd", "rd", "th"}) {
    if (text.size() > suffix.size() && lower(text).ends_with(suffix)) {
      text.remove_suffix(suffix.size());
      break;
    }
  }
  const auto day = text.size() <= 2 ? valueOf(text) : std::nullopt;
  if (!day || *day < 1 || *day > 31) return std::nullopt;
  return day;
}

WordList dateWords(size_t month, int64_t day, std::optional<std::string_view> year) {
  WordList words{std::string(kMonths[month - 1])};
  append(words, englishNumberWords(day, true));
  if (year) {
    if (auto yearSaid = yearWords(*year)) {
      append(words, *yearSaid);
    } else if (auto number = numberWords(*year)) {
      append(words, *number);
    }
  }
  return words;
}

// "2026-01-04" and "1/4/2026" (month first, as in the United States).
std::optional<WordList> numericDate(std::string_view text) {
  const char separator = text.find('-') != std::string_view::npos ? '-' : '/';
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  for (const auto part : parts) {
    if (!isAllDigits(part)) return std::nullopt;
  }
  std::string_view year = parts[2];
  std::string_view month = parts[0];
  std::string_view day = parts[1];
  if (separator == '-') {
    if (parts[0].size() != 4) return std::nullopt;
    year = parts[0];
    month = parts[1];
    day = parts[2];
  }
  const auto monthValue = valueOf(month);
  const auto dayValue = dayOfMonth(day);
  if (!monthValue || *monthValue < 1 || *monthValue > 12 || !dayValue || year.size() != 4) {
    return std::nullopt;
  }
  return dateWords(size_t(*monthValue), *dayValue, year);
}

// "3:30", "12:05", "15:00" ("fifteen hundred" is military; "fifteen o'clock" nobody says, so
// a full hour past twelve is "fifteen hundred").
std::optional<WordList> clockWords(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3) {
    return std::nullopt;
  }
  const auto hour = valueOf(text.substr(0, colon));
  const auto minutes = valueOf(text.substr(colon + 1));
  if (!hour || !minutes || *hour > 23 || *minutes > 59) return std::nullopt;
  WordList words = englishNumberWords(*hour);
  if (*minutes == 0) {
    words.emplace_back(*hour > 12 || *hour == 0 ? "hundred" : "o'clock");
  } else if (*minutes < 10) {
    words.emplace_back("oh");
    words.emplace_back(numberWordFor(*minutes, false));
  } else {
    append(words, englishNumberWords(*minutes));
  }
  return words;
}

std::optional<std::string> meridiem(std::string_view text) {
  const std::string word = lower(text);
  if (word == "am" || word == "a.m." || word == "a.m") return "a.m.";
  if (word == "pm" || word == "p.m." || word == "p.m") return "p.m.";
  return std::nullopt;
}

bool isOpeningMark(char c) {
  return c == '"' || c == '\'' || c == '(' || c == '[' || c == '{' || c == '<' || c == '*' ||
         c == '_' || c == '`';
}

// The spoken abbreviations and unit symbols of data/en/spoken-abbreviations.tsv.
struct Abbreviation {
  std::string written;  // lower case
  WordList said;
  WordList saidPlural;  // for a unit
  bool unit = false;
  bool title = false;  // before a name: its dot ends no sentence
};

const std::vector<Abbreviation>& abbreviations() {
  static const std::vector<Abbreviation> table = [] {
    std::vector<Abbreviation> read;
    std::string_view rest = kEnglishSpokenAbbreviations;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (line.empty() || line.front() == '#') continue;
      const size_t first = line.find('\t');
      const size_t second = line.find('\t', first + 1);
      if (first == std::string_view::npos || second == std::string_view::npos) continue;
      Abbreviation entry;
      entry.written = lower(line.substr(0, first));
      const std::string_view said = line.substr(first + 1, second - first - 1);
      entry.unit = line.substr(second + 1) == "unit";
      entry.title = line.substr(second + 1) == "title";
      const size_t bar = said.find('|');
      entry.said = phraseTokens(said.substr(0, bar));
      entry.saidPlural =
          bar == std::string_view::npos ? entry.said : phraseTokens(said.substr(bar + 1));
      if (!entry.said.empty()) read.push_back(std::move(entry));
    }
    return read;
  }();
  return table;
}

const Abbreviation* findAbbreviation(std::string_view written, bool unit) {
  while (!written.empty() && isOpeningMark(written.front())) written.remove_prefix(1);
  const std::string key = lower(written);
  for (const auto& entry : abbreviations()) {
    if (entry.unit == unit && entry.written == key) return &entry;
  }
  return nullptr;
}

// The spoken punctuation said in several words, by those words written as one ("newline": "new
// line"). Said so, the recogniser must hear the punctuation the user dictates, not a learned word
// that sounds the same.
const WordList* markWritten(std::string_view word) {
  static const auto joined = [] {
    std::vector<std::pair<std::string, WordList>> found;
    for (const auto& mark : writingRulesFor("en")->marks) {
      if (mark.said.size() < 2) continue;
      std::string one;
      for (const auto& part : mark.said) one += part;
      found.emplace_back(one, mark.said);
    }
    return found;
  }();
  const std::string key = lower(word);
  for (const auto& [one, said] : joined) {
    if (one == key) return &said;
  }
  return nullptr;
}

// A character that surrounds a word without being part of it: quotes, brackets, and the marks
// a sentence puts after a word.
bool isClosing(char c) {
  return c == '"' || c == '\'' || c == ')' || c == ']' || c == '}' || c == '>' || c == ',' ||
         c == ';' || c == ':' || c == '*' || c == '_' || c == '`';
}

// Curly quotes and apostrophes as their ASCII forms, so a word has one spelling.
std::string plainQuotes(std::string_view text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 3) == "\u2019" || text.substr(i, 3) == "\u2018") {
      result += '\'';
      i += 2;
    } else if (text.substr(i, 3) == "\u201C" || text.substr(i, 3) == "\u201D") {
      result += '"';
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

// How one written token reads: its words, and whether it ends a sentence.
class EnglishReader {
 public:
  std::vector<SpokenSentence> read(std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find("\n\n", start);
      if (end == std::string_view::npos) end = text.size();
      paragraph(plainQuotes(text.substr(start, end - start)));
      start = end + 2;
    }
    return std::move(sentences_);
  }

 private:
  void paragraph(const std::string& text) {
    const auto tokens = phraseTokens(text);
    for (size_t i = 0; i < tokens.size(); ++i) i += token(tokens, i);
    endSentence();
  }

  void endSentence() {
    if (!sentence_.empty()) sentences_.push_back(std::move(sentence_));
    sentence_.clear();
  }

  void say(const WordList& words) {
    for (const auto& word : words) {
      if (!word.empty()) sentence_.push_back({word, {}});
    }
  }
  void sayWord(std::string_view written) {
    const std::string said = heardForm(written);
    if (said.empty()) return;
    sentence_.push_back({said, std::string(written)});
  }

  // Reads tokens[at] (and any token after it that belongs to it: a unit, "PM", a day and a
  // year); returns how many tokens after it it took.
  size_t token(const std::vector<std::string>& tokens, size_t at) {
    std::string_view core = tokens[at];
    if (holdsControlCharacter(core)) return 0;
    while (!core.empty() && isOpeningMark(core.front())) core.remove_prefix(1);
    // The marks after a word; a sentence ends at the last of ".", "!" and "?" among them.
    bool endsSentence = false;
    for (;;) {
      if (core.empty()) break;
      const char last = core.back();
      if (last == '!' || last == '?') {
        endsSentence = true;
      } else if (last == '.') {
        // An abbreviation keeps its dot ("e.g.", "a.m.", "etc."): it ends a sentence only when
        // a capital follows, and a title ("Dr.") or an initial ("J.") never does.
        if (keepsItsDot(core)) {
          endsSentence = endsSentence || (!isTitleOrInitial(core) && capitalFollows(tokens, at));
          break;
        }
        endsSentence = true;
      } else if (!isClosing(last)) {
        break;
      }
      core.remove_suffix(1);
    }
    const size_t taken = core.empty() ? 0 : words(core, tokens, at);
    // What it took after it ("4 p.m.", "January 4, 2026.") may end the sentence too.
    if (taken > 0 && endsWithStop(tokens, at + taken)) endsSentence = true;
    if (endsSentence) endSentence();
    return taken;
  }

  bool keepsItsDot(std::string_view core) const {
    return findAbbreviation(core, false) || meridiem(core) || isInitial(core) || core.size() == 1 ||
           isDotted(core);
  }
  static bool isTitleOrInitial(std::string_view core) {
    const auto* entry = findAbbreviation(core, false);
    return isInitial(core) || (entry && entry->title);
  }
  static bool capitalFollows(const std::vector<std::string>& tokens, size_t at) {
    if (at + 1 >= tokens.size()) return true;
    std::string_view next = tokens[at + 1];
    while (!next.empty() && isOpeningMark(next.front())) next.remove_prefix(1);
    return !next.empty() && next.front() >= 'A' && next.front() <= 'Z';
  }

  // Whether the last token a run of tokens took closes a sentence.
  bool endsWithStop(const std::vector<std::string>& tokens, size_t last) const {
    if (last >= tokens.size()) return false;
    std::string_view token = tokens[last];
    while (!token.empty() && isClosing(token.back())) token.remove_suffix(1);
    if (token.ends_with('!') || token.ends_with('?')) return true;
    if (!token.ends_with('.')) return false;
    return !keepsItsDot(token) || capitalFollows(tokens, last);
  }

  // "J." in "J. R. R. Tolkien".
  static bool isInitial(std::string_view core) {
    while (!core.empty() && isOpeningMark(core.front())) core.remove_prefix(1);
    return core.size() == 2 && core[1] == '.' && core[0] >= 'A' && core[0] <= 'Z';
  }
  // "e.g.", "a.m.", "U.S.": single letters, each after a dot.
  static bool isDotted(std::string_view core) {
    if (core.size() < 4) return false;
    for (size_t i = 0; i < core.size(); ++i) {
      if ((i % 2 == 0) != isAsciiLetter(core[i])) return false;
      if (i % 2 == 1 && core[i] != '.') return false;
    }
    return true;
  }

  // The core of a token, with what follows it when it belongs to it.
  size_t words(std::string_view core, const std::vector<std::string>& tokens, size_t at) {
    const auto next = [&](size_t ahead) -> std::string_view {
      if (at + ahead >= tokens.size()) return {};
      std::string_view token = tokens[at + ahead];
      while (!token.empty() && (isClosing(token.back()) || token.back() == '.' ||
                                token.back() == '!' || token.back() == '?')) {
        if (meridiem(token)) break;
        token.remove_suffix(1);
      }
      return token;
    };

    if (const auto* entry = findAbbreviation(core, false)) {
      say(entry->said);
      return 0;
    }
    if (const auto half = meridiem(core); half && core.find('.') != std::string_view::npos) {
      say({*half});
      return 0;
    }
    // "U.S.": its letters.
    if (isDotted(core)) {
      for (size_t i = 0; i < core.size(); i += 2) say({lower(core.substr(i, 1))});
      return 0;
    }
    if (core.find("://") != std::string_view::npos || lower(core).starts_with("www.") ||
        isEmail(core)) {
      say(addressWords(core));
      return 0;
    }
    // A month and a day, and a year after them: "January 4, 2026".
    if (const auto month = monthNumber(core); month && isAsciiLetter(core.front())) {
      if (const auto day = dayOfMonth(next(1))) {
        const std::string_view year = next(2);
        const bool withYear = year.size() == 4 && isAllDigits(year);
        say(dateWords(*month, *day, withYear ? std::optional(year) : std::nullopt));
        return withYear ? 2 : 1;
      }
    }
    if (isAsciiDigit(core.front()) || ((core.front() == '-' || core.front() == '+') &&
                                       core.size() > 1 && isAsciiDigit(core[1]))) {
      if (auto taken = numeric(core, next)) return *taken;
    }
    for (const Currency& currency : currencies()) {
      if (core.starts_with(currency.symbol)) {
        if (auto said = money(core.substr(currency.symbol.size()), currency)) {
          say(*said);
          return 0;
        }
      }
    }
    if (const WordList* mark = markWritten(core)) {
      say(*mark);
      return 0;
    }
    if (isPlainWord(core)) {
      // A hyphenated word is said as its words ("well-known", "all-or-none").
      if (core.find('-') == std::string_view::npos) {
        sayWord(core);
      } else {
        for (size_t start = 0; start <= core.size();) {
          const size_t end = std::min(core.find('-', start), core.size());
          say({heardForm(core.substr(start, end - start))});
          start = end + 1;
        }
      }
      return 0;
    }
    say(codeWords(core));
    return 0;
  }

  // A token that starts with a digit: a date, a time, an ordinal, a percentage, an amount, a
  // number with its unit. Returns none when it is none of them (then it reads as code).
  template <class Next>
  std::optional<size_t> numeric(std::string_view core, const Next& next) {
    if (auto date = numericDate(core)) {
      say(*date);
      return 0;
    }
    // A day before a month: "4 January 2026", "the 4th of July".
    if (const auto day = dayOfMonth(core)) {
      size_t ahead = 1;
      if (lower(next(ahead)) == "of") ++ahead;
      if (const auto month = monthNumber(next(ahead));
          month && !next(ahead).empty() && isAsciiLetter(next(ahead).front())) {
        WordList words = englishNumberWords(*day, true);
        words.emplace_back("of");
        words.emplace_back(kMonths[*month - 1]);
        const std::string_view year = next(ahead + 1);
        const bool withYear = year.size() == 4 && isAllDigits(year);
        if (withYear)
          append(words, yearWords(year).value_or(numberWords(year).value_or(WordList{})));
        say(words);
        return ahead + (withYear ? 1 : 0);
      }
    }
    // A time, with "PM" after it or on it.
    for (const std::string_view half : {"am", "pm", "a.m.", "p.m."}) {
      const std::string lowered = lower(core);
      if (lowered.size() > half.size() && lowered.ends_with(half)) {
        const std::string_view time = core.substr(0, core.size() - half.size());
        auto said = clockWords(time);
        if (!said) {
          if (const auto hour = valueOf(time); hour && *hour >= 1 && *hour <= 12) {
            said = englishNumberWords(*hour);
          }
        }
        if (said) {
          said->push_back(*meridiem(half));
          say(*said);
          return 0;
        }
      }
    }
    if (auto time = clockWords(core)) {
      if (const auto half = meridiem(next(1))) {
        if (time->back() == "o'clock") time->pop_back();
        time->push_back(*half);
        say(*time);
        return 1;
      }
      say(*time);
      return 0;
    }
    if (const auto hour = valueOf(core); hour && *hour >= 1 && *hour <= 12) {
      if (const auto half = meridiem(next(1))) {
        WordList words = englishNumberWords(*hour);
        words.push_back(*half);
        say(words);
        return 1;
      }
    }
    // "21st", "2nd".
    for (const std::string_view suffix : {"st", "nd", "rd", "th"}) {
      if (core.size() > 2 && lower(core).ends_with(suffix)) {
        if (const auto value = groupedValue(core.substr(0, core.size() - 2))) {
          say(englishNumberWords(*value, true));
          return 0;
        }
      }
    }
    if (core.ends_with('%')) {
      if (auto said = numberWords(core.substr(0, core.size() - 1))) {
        said->emplace_back("percent");
        say(*said);
        return 0;
      }
    }
    for (const Currency& currency : currencies()) {
      if (core.ends_with(currency.symbol)) {
        if (auto said = money(core.substr(0, core.size() - currency.symbol.size()), currency)) {
          say(*said);
          return 0;
        }
      }
    }
    // A number and its unit, apart ("5 km") or together ("5km", "10GB").
    size_t digitsEnd = 0;
    while (digitsEnd < core.size() &&
           (isAsciiDigit(core[digitsEnd]) || core[digitsEnd] == '.' || core[digitsEnd] == ',' ||
            (digitsEnd == 0 && (core[0] == '-' || core[0] == '+')))) {
      ++digitsEnd;
    }
    const std::string_view amount = core.substr(0, digitsEnd);
    auto said = numberWords(amount);
    if (!said) return std::nullopt;
    const bool one = amount == "1";
    if (digitsEnd < core.size()) {
      const auto* unit = findAbbreviation(core.substr(digitsEnd), true);
      if (!unit) return std::nullopt;
      append(*said, one ? unit->said : unit->saidPlural);
      say(*said);
      return 0;
    }
    if (const auto* unit = findAbbreviation(next(1), true)) {
      append(*said, one ? unit->said : unit->saidPlural);
      say(*said);
      return 1;
    }
    say(*said);
    return 0;
  }

  // "5", "1,200", "3.50" of a currency: "three dollars and fifty cents".
  static std::optional<WordList> money(std::string_view amount, const Currency& currency) {
    const size_t point = amount.find('.');
    const std::string_view whole = amount.substr(0, point);
    const auto value = groupedValue(whole);
    if (!value) return std::nullopt;
    WordList words = englishNumberWords(*value);
    words.emplace_back(*value == 1 ? currency.singular : currency.plural);
    if (point == std::string_view::npos) return words;
    const auto cents = valueOf(amount.substr(point + 1));
    if (!cents || amount.size() - point - 1 != 2) return std::nullopt;
    if (*cents == 0) return words;
    if (*value == 0) words.clear();
    if (!words.empty()) words.emplace_back("and");
    append(words, englishNumberWords(*cents));
    words.emplace_back(*cents == 1 ? "cent" : "cents");
    return words;
  }

  static bool isEmail(std::string_view core) {
    const size_t at = core.find('@');
    return at != std::string_view::npos && at > 0 && core.find('.', at) != std::string_view::npos;
  }

  // A word of letters (any script), with apostrophes and hyphens inside it.
  static bool isPlainWord(std::string_view core) {
    bool upperAfterLower = false;
    for (size_t i = 0; i < core.size(); ++i) {
      const char c = core[i];
      const bool inside = i > 0 && i + 1 < core.size();
      if (isAsciiLetter(c) || static_cast<unsigned char>(c) >= 0x80) {
        if (i > 0 && c >= 'A' && c <= 'Z' && core[i - 1] >= 'a' && core[i - 1] <= 'z') {
          upperAfterLower = true;
        }
        continue;
      }
      if ((c == '\'' || c == '-') && inside && core[i - 1] != '-' && core[i + 1] != '-') continue;
      return false;
    }
    // "iPhone" is a word as written; "getValue" code. One capital after a lower-case start
    // letter, as brands write, is a word.
    if (upperAfterLower) {
      size_t capitals = 0;
      for (const char c : core) capitals += (c >= 'A' && c <= 'Z') ? 1 : 0;
      return capitals == 1 && core.size() > 1 && core[0] >= 'a' && core[0] <= 'z' &&
             core[1] >= 'A' && core[1] <= 'Z';
    }
    return true;
  }

  // The parts of a code-like token: runs of letters, split where a capital follows a lower-case
  // letter, and numbers; dots and slashes between them said, the rest silent.
  static WordList codeWords(std::string_view core) {
    WordList words;
    std::string run;
    const auto endRun = [&] {
      if (run.empty()) return;
      if (isAllDigits(run)) {
        if (auto number = numberWords(run)) append(words, *number);
      } else {
        words.push_back(lower(run));
      }
      run.clear();
    };
    for (size_t i = 0; i < core.size(); ++i) {
      const char c = core[i];
      const bool letter = isAsciiLetter(c) || static_cast<unsigned char>(c) >= 0x80 || c == '\'';
      if (letter || isAsciiDigit(c)) {
        const bool kindChanges = !run.empty() && isAsciiDigit(run.back()) != isAsciiDigit(c);
        const bool hump =
            !run.empty() && c >= 'A' && c <= 'Z' && run.back() >= 'a' && run.back() <= 'z';
        if (kindChanges || hump) endRun();
        run += c;
        continue;
      }
      endRun();
      const bool between = !words.empty() && i + 1 < core.size() &&
                           (isAsciiLetter(core[i + 1]) || isAsciiDigit(core[i + 1]));
      if (c == '.' && between) words.emplace_back("dot");
      if (c == '/' && i + 1 < core.size()) words.emplace_back("slash");
    }
    endRun();
    for (auto& word : words) {
      if (word.front() == '\'' || word.back() == '\'') word = heardForm(word);
    }
    return words;
  }

  // A URL or an e-mail address as it is said.
  static WordList addressWords(std::string_view core) {
    if (const size_t scheme = core.find("://"); scheme != std::string_view::npos) {
      core.remove_prefix(scheme + 3);
    }
    while (!core.empty() && core.back() == '/') core.remove_suffix(1);
    WordList words;
    std::string run;
    const auto endRun = [&] {
      if (run.empty()) return;
      if (lower(run) == "www") {
        append(words, {"w", "w", "w"});
      } else if (isAllDigits(run)) {
        if (auto number = numberWords(run)) append(words, *number);
      } else {
        words.push_back(lower(run));
      }
      run.clear();
    };
    for (const char c : core) {
      if (isAsciiLetter(c) || isAsciiDigit(c) || static_cast<unsigned char>(c) >= 0x80) {
        run += c;
        continue;
      }
      endRun();
      if (c == '.') words.emplace_back("dot");
      if (c == '/') words.emplace_back("slash");
      if (c == '@') words.emplace_back("at");
      if (c == '-') words.emplace_back("dash");
    }
    endRun();
    return words;
  }

  std::vector<SpokenSentence> sentences_;
  SpokenSentence sentence_;
};

// Another language's words: lower case, without punctuation; numbers and symbols left out,
// since how they are said is the language's own.
std::vector<SpokenSentence> plainSentences(std::string_view text) {
  std::vector<SpokenSentence> sentences(1);
  for (const auto& token : phraseTokens(text)) {
    if (holdsControlCharacter(token)) continue;
    const std::string said = heardForm(token);
    bool letters = !said.empty();
    for (const char c : said) letters = letters && !isAsciiDigit(c);
    if (letters) sentences.back().push_back({said, heardForm(token)});
    if (token.ends_with('.') || token.ends_with('!') || token.ends_with('?'))
      sentences.emplace_back();
  }
  std::erase_if(sentences, [](const SpokenSentence& sentence) { return sentence.empty(); });
  return sentences;
}

bool isEnglish(std::string_view tag) {
  return tag.size() >= 2 && lower(tag.substr(0, 2)) == "en" &&
         (tag.size() == 2 || tag[2] == '-' || tag[2] == '_');
}

}  // namespace

std::vector<std::string> englishNumberWords(int64_t value, bool ordinal) {
  WordList words;
  if (value < 0) {
    words.emplace_back("minus");
    value = -value;
  }
  if (value == 0) {
    words.emplace_back(ordinal ? "zeroth" : "zero");
    return words;
  }
  constexpr int64_t kScales[] = {1000000000, 1000000, 1000};
  for (const int64_t scale : kScales) {
    if (value >= scale) {
      const int64_t count = value / scale;
      if (count >= 1000) {
        append(words, englishNumberWords(count));
      } else {
        belowThousandWords(count, words);
      }
      words.emplace_back(numberWordFor(scale, false));
      value %= scale;
    }
  }
  belowThousandWords(value, words);
  if (ordinal && !words.empty()) {
    const auto last = numberWord(words.back());
    if (last) words.back() = std::string(numberWordFor(last->value, true));
  }
  return words;
}

std::vector<SpokenSentence> spokenSentences(std::string_view languageTag, std::string_view text) {
  if (!isEnglish(languageTag)) return plainSentences(text);
  return EnglishReader().read(text);
}

}  // namespace nelo
