/*
 * Splits text into tokens and reduces each to the form used for matching, working on bytes and
 * changing only ASCII letters, so UTF-8 sequences pass through whole.
 */
#include "text/phrase_tokens.h"

#include <cctype>

namespace nelo {

bool isWordCharacter(char c) {
  // The cast matters: isalnum is undefined for negative values, which a plain char may hold.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '\'' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::vector<std::string> phraseTokens(std::string_view phrase) {
  std::vector<std::string> found;
  std::string token;
  for (const char c : phrase) {
    if (!std::isspace(static_cast<unsigned char>(c))) {
      token += c;
    } else if (!token.empty()) {
      found.push_back(std::move(token));
      // A moved-from string has no specified content, so it is emptied before reuse.
      token.clear();
    }
  }
  if (!token.empty()) found.push_back(std::move(token));
  return found;
}

bool holdsControlCharacter(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && !std::isspace(c)) || c == 0x7F) return true;
    // U+0080 to U+009F: the second byte of their two-byte sequences follows 0xC2.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next < 0xA0) return true;
    }
  }
  return false;
}

std::string heardForm(std::string_view token) {
  // An apostrophe counts as a word character but is stripped at the ends: "'tis" becomes "tis".
  // Curly quotes stay, since their bytes are 0x80 or above.
  while (!token.empty() && (!isWordCharacter(token.front()) || token.front() == '\'')) {
    token.remove_prefix(1);
  }
  while (!token.empty() && (!isWordCharacter(token.back()) || token.back() == '\'')) {
    token.remove_suffix(1);
  }
  std::string word(token);
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return word;
}

}  // namespace nelo
