#include "ibus/placement.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace nelo::ibus {

namespace {

// The code point that starts at `at`, and where the next one starts.
struct CodePoint {
  UChar32 value = 0;
  size_t end = 0;
};

CodePoint codePointAt(std::string_view text, size_t at) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t offset = int32_t(at);
  UChar32 value = 0;
  U8_NEXT(bytes, offset, int32_t(text.size()), value);
  return {value, size_t(offset)};
}

// The last code point of `text`, and where it starts.
struct LastCodePoint {
  UChar32 value = 0;
  size_t start = 0;
};

std::optional<LastCodePoint> lastCodePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t offset = int32_t(text.size());
  UChar32 value = 0;
  U8_PREV(bytes, 0, offset, value);
  return LastCodePoint{value, size_t(offset)};
}

std::string encode(UChar32 value) {
  char bytes[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(bytes, length, U8_MAX_LENGTH, value, error);
  return error ? std::string() : std::string(bytes, size_t(length));
}

bool isSpace(UChar32 c) {
  return u_isUWhiteSpace(c);
}

bool isAmong(UChar32 c, std::u32string_view marks) {
  return marks.find(char32_t(c)) != std::u32string_view::npos;
}

// Marks that close what comes before them and may follow a sentence's end.
constexpr std::u32string_view kClosing = U"\"')]}\u201d\u2019\u00bb";
// Marks after which the next text attaches, with no space.
constexpr std::u32string_view kOpening = U"([{\u201c\u2018\u00ab/";
// Marks at a dictation's start that attach to the text before them.
constexpr std::u32string_view kAttachesLeft = U".,;:!?)]}%\u201d\u2019\u00bb\u2026";

// `before` with its trailing spaces and tabs left out (a line feed stays: it starts a line).
std::string_view withoutTrailingBlanks(std::string_view before) {
  while (auto last = lastCodePoint(before)) {
    if (last->value == '\n' || last->value == '\r' || !isSpace(last->value)) break;
    before = before.substr(0, last->start);
  }
  return before;
}

// Whether a text written after `before` starts a sentence: nothing but blanks before it, a line
// just begun, or a sentence's end (closing marks after the end allowed: `He left.)`).
bool startsSentence(std::string_view before) {
  std::string_view rest = withoutTrailingBlanks(before);
  while (auto last = lastCodePoint(rest)) {
    if (last->value == '\n' || last->value == '\r' || isAmong(last->value, U".!?\u2026")) {
      return true;
    }
    if (!isAmong(last->value, kClosing)) return false;
    rest = rest.substr(0, last->start);
  }
  return true;
}

// Whether `before` ends in a straight double quote that opens a quotation: an odd number of them.
bool endsInOpeningQuote(std::string_view before) {
  return before.ends_with('"') && std::count(before.begin(), before.end(), '"') % 2 == 1;
}

bool needsSpaceBefore(std::string_view before, std::string_view text) {
  const auto last = lastCodePoint(before);
  if (!last || isSpace(last->value) || isAmong(last->value, kOpening)) return false;
  if (last->value == '"' && endsInOpeningQuote(before)) return false;
  if (text.empty()) return false;
  const UChar32 first = codePointAt(text, 0).value;
  return !isSpace(first) && !isAmong(first, kAttachesLeft) && first != '\'';
}

bool needsSpaceAfter(std::string_view text, std::string_view after) {
  const auto last = lastCodePoint(text);
  if (!last || after.empty() || isSpace(last->value) || isAmong(last->value, kOpening)) {
    return false;
  }
  const UChar32 next = codePointAt(after, 0).value;
  return u_isalnum(next);
}

// The first word's span: letters, digits and apostrophes from the text's start, after any opening
// marks.
struct Word {
  size_t start = 0;
  size_t end = 0;
};

Word firstWord(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const auto c = codePointAt(text, at);
    if (!isAmong(c.value, kOpening) && c.value != '"') break;
    at = c.end;
  }
  size_t end = at;
  while (end < text.size()) {
    const auto c = codePointAt(text, end);
    if (!u_isalnum(c.value) && c.value != '\'' && c.value != 0x2019) break;
    end = c.end;
  }
  return {at, end};
}

// The words of a text as the recogniser writes them: lower case, split at blanks, without
// the punctuation around them.
std::vector<std::string> plainWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (size_t at = 0; at <= text.size();) {
    const auto c = at < text.size() ? codePointAt(text, at) : CodePoint{' ', text.size() + 1};
    if (u_isalnum(c.value) || c.value == '\'') {
      word += encode(u_tolower(c.value));
    } else if (isSpace(c.value) && !word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
    at = c.end;
  }
  return words;
}

// Whether a word the engine wrote with a capital keeps it within a sentence.
bool keepsCapital(std::string_view word, std::string_view text, std::string_view before,
                  const Spelling& spelling) {
  // A capital inside the word: an abbreviation or a name as it is spelled (NASA, McAdam).
  for (size_t at = codePointAt(word, 0).end; at < word.size();) {
    const auto c = codePointAt(word, at);
    if (u_isupper(c.value)) return true;
    at = c.end;
  }
  for (const auto& phrase : spelling.phrases) {
    const Word first = firstWord(phrase);
    if (phrase.substr(first.start, first.end - first.start) == word) return true;
  }
  if (spelling.rules == nullptr || spelling.rules->properCase == nullptr) return false;
  const auto words = plainWords(text);
  if (words.empty()) return false;
  const auto previousWords = plainWords(before);
  const std::string previous = previousWords.empty() ? std::string() : previousWords.back();
  return spelling.rules->properCase(words, 0, previous) != words[0];
}

}  // namespace

std::string placeDictation(std::string_view text, const std::optional<FieldText>& field,
                           const Spelling& spelling) {
  if (!field) return std::string(text);
  std::string placed(text);
  const Word word = firstWord(placed);
  if (word.start < word.end) {
    const auto first = codePointAt(placed, word.start);
    UChar32 changed = first.value;
    if (startsSentence(field->before)) {
      changed = u_toupper(first.value);
    } else if (spelling.rules != nullptr && u_isupper(first.value) &&
               !keepsCapital(std::string_view(placed).substr(word.start, word.end - word.start),
                             text, field->before, spelling)) {
      changed = u_tolower(first.value);
    }
    if (changed != first.value) {
      placed.replace(word.start, first.end - word.start, encode(changed));
    }
  }
  if (needsSpaceBefore(field->before, placed)) placed.insert(0, " ");
  if (needsSpaceAfter(placed, field->after)) placed += ' ';
  return placed;
}

bool isScratchThat(std::string_view text) {
  const auto words = plainWords(text);
  return words == std::vector<std::string>{"scratch", "that"};
}

std::optional<size_t> scratchLength(const std::optional<FieldText>& field,
                                    std::string_view committed) {
  if (!field || committed.empty() || !field->before.ends_with(committed)) return std::nullopt;
  return characterCount(committed);
}

size_t characterCount(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) at = codePointAt(text, at).end;
  return count;
}

}  // namespace nelo::ibus
