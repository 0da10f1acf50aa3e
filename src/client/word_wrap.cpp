#include "client/word_wrap.h"

#include <algorithm>

#include "client/terminal_text.h"

namespace nelo::client {

namespace {

// The length of the UTF-8 character that starts with `lead`; printable text is well-formed.
size_t characterLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Cuts a word wider than a row into pieces of at most `width` columns (at least one character
// each, so a character wider than the row still moves on).
std::vector<std::string> cutWord(std::string_view word, size_t width) {
  std::vector<std::string> pieces{""};
  size_t used = 0;
  while (!word.empty()) {
    const size_t length =
        std::min(word.size(), characterLength(static_cast<unsigned char>(word.front())));
    const std::string_view character = word.substr(0, length);
    const size_t columns = displayWidth(character);
    if (used > 0 && used + columns > width) {
      pieces.emplace_back();
      used = 0;
    }
    pieces.back().append(character);
    used += columns;
    word.remove_prefix(length);
  }
  return pieces;
}

}  // namespace

std::vector<std::string> wrapWords(std::string_view text, size_t width) {
  width = std::max<size_t>(width, 1);
  std::vector<std::string> rows{""};
  size_t used = 0;  // columns of the last row
  while (!text.empty()) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    const size_t gap = start;
    text.remove_prefix(start);
    const std::string_view word = text.substr(0, text.find(' '));
    text.remove_prefix(word.size());
    const size_t columns = displayWidth(word);
    if (used > 0 && used + gap + columns <= width) {
      rows.back().append(gap, ' ');
      rows.back().append(word);
      used += gap + columns;
      continue;
    }
    if (used > 0) rows.emplace_back();
    if (columns <= width) {
      rows.back().append(word);
      used = columns;
      continue;
    }
    auto pieces = cutWord(word, width);
    rows.back() = std::move(pieces.front());
    for (size_t i = 1; i < pieces.size(); ++i) rows.push_back(std::move(pieces[i]));
    used = displayWidth(rows.back());
  }
  return rows;
}

size_t rowsTaken(size_t rowWidth, size_t width) {
  width = std::max<size_t>(width, 1);
  return std::max<size_t>(1, (rowWidth + width - 1) / width);
}

}  // namespace nelo::client
