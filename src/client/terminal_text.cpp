/*
 * Makes text fit to print and measures it, in both cases by walking it one UTF-8 sequence at a
 * time through decodeOne(). A byte that starts no valid sequence is stepped over alone, so
 * printable() and displayWidth() agree on damaged input: one "?" and one column for it.
 * decodeOne() reads the first byte unchecked, so its text must not be empty, which both loops
 * ensure.
 */
#include "client/terminal_text.h"

#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <optional>

namespace nelo::client {

namespace {

// One well-formed UTF-8 sequence at the start of `text`: its code point and length.
struct Decoded {
  char32_t codePoint;
  size_t length;
};

std::optional<Decoded> decodeOne(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  size_t length = 0;
  char32_t codePoint = 0;
  // The least code point that needs this length; a lower result is an overlong form and is refused
  // below.
  char32_t smallest = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards would exceed U+10FFFF, so no
  // branch takes them.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: for E2 82 AC the value goes from 0x2 to 0x82 to
    // 0x20AC.
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  if (codePoint < smallest || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return std::nullopt;
  }
  return Decoded{codePoint, length};
}

bool isControl(char32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

}  // namespace

std::string printable(std::string_view text, LineFeeds lineFeeds) {
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = decodeOne(text);
    if (!decoded) {
      result += '?';
      text.remove_prefix(1);
      continue;
    }
    if (decoded->codePoint == '\n' && lineFeeds == LineFeeds::kept) {
      result += '\n';
    } else if (isControl(decoded->codePoint)) {
      result += ' ';
    } else {
      result.append(text.substr(0, decoded->length));
    }
    text.remove_prefix(decoded->length);
  }
  return result;
}

size_t displayWidth(std::string_view text) {
  size_t width = 0;
  while (!text.empty()) {
    const auto decoded = decodeOne(text);
    const size_t length = decoded ? decoded->length : 1;
    if (!decoded || decoded->codePoint < 0x80) {
      width += 1;
    } else {
      // wcwidth knows wide and combining characters only in a UTF-8 locale; elsewhere it
      // answers -1 and one column is the better guess.
      const int columns = wcwidth(static_cast<wchar_t>(decoded->codePoint));
      width += columns < 0 ? 1 : size_t(columns);
    }
    text.remove_prefix(length);
  }
  return width;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since retrying a write that makes no progress could loop
    // forever.
    if (written <= 0) return;
    bytes.remove_prefix(size_t(written));
  }
}

}  // namespace nelo::client
