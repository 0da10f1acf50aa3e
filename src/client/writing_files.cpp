/*
 * Gathers the files of a user's writing and turns their bytes into plain paragraphs.
 * findWritingFiles expands folders and adds up sizes without reading contents; plainText then
 * takes one file's bytes and picks a path by the name's ending. cleanText runs first, so the
 * parsers after it see valid UTF-8 whose lines end in line feeds alone. Markdown loses its markup
 * and then goes through paragraphsOfLines as plain text does, while HTML skips that step because
 * its breaks come from tags. The functions keep no state between calls.
 */
#include "client/writing_files.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only, so the bytes of longer UTF-8 characters stay intact and the length
// stays the same. htmlText depends on that when it uses a position found in a lowered copy as an
// offset into the original.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

bool isWritingName(const fs::path& path) {
  const std::string ending = lower(path.extension().string());
  return ending == ".txt" || ending == ".text" || ending == ".md" || ending == ".markdown" ||
         ending == ".html" || ending == ".htm";
}

// Valid UTF-8 kept; other bytes, and control characters other than line feeds and tabs, as
// spaces. Carriage returns go: a line ends at its line feed.
std::string cleanText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      if (c == '\r') {
        ++i;
        continue;
      }
      text += (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F ? ' ' : char(c);
      ++i;
      continue;
    }
    // Length by lead byte, 0 for a byte that cannot start a character: a stray continuation byte,
    // or 0xC0 and 0xC1, which could only begin overlong forms.
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    bool valid = length > 0 && c <= 0xF4 && i + length <= bytes.size();
    // The mask keeps the lead byte's payload bits: for length 3 it is 0x3F >> 2 = 0x0F. The bytes
    // E2 82 AC then give 0x2, 0x82 and finally 0x20AC, the euro sign.
    uint32_t point = c & (0x3F >> (length ? length - 1 : 0));
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      valid = (next & 0xC0) == 0x80;
      point = point << 6 | (next & 0x3F);
    }
    // The smallest code point each length may carry, indexed by length, so overlong forms fail: E0
    // 80 AF comes to 0x2F, below 0x800. Surrogates and the control characters from 0x80 to 0x9F
    // are turned down as well.
    const uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && point >= lowest[length] && point <= 0x10FFFF &&
            !(point >= 0xD800 && point <= 0xDFFF) && !(point >= 0x80 && point < 0xA0);
    // Only one byte is passed over, so reading picks up again at the next possible lead byte. C2
    // 85, a control character, therefore becomes two spaces.
    if (!valid) {
      text += ' ';
      ++i;
      continue;
    }
    text.append(bytes.substr(i, length));
    i += length;
  }
  return text;
}

// "[text](target)" as its text, "![alt](target)" as its alt text.
std::string withoutLinks(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    const bool image = line[i] == '!' && i + 1 < line.size() && line[i + 1] == '[';
    if (line[i] == '[' || image) {
      const size_t open = image ? i + 1 : i;
      // "see [the notes](a.md) now" becomes "see the notes now". Setting i to the closing
      // parenthesis lets the loop's own step move past it. Brackets without a complete target
      // after them are copied as they stand.
      const size_t close = line.find(']', open);
      if (close != std::string_view::npos && close + 1 < line.size() && line[close + 1] == '(') {
        const size_t end = line.find(')', close);
        if (end != std::string_view::npos) {
          out.append(line.substr(open + 1, close - open - 1));
          i = end;
          continue;
        }
      }
    }
    out += line[i];
  }
  return out;
}

bool isListItem(std::string_view line) {
  if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') {
    return true;
  }
  size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  // "12. Milk" is an item and "3.5 litres" is not, since a space must follow the mark. The test of
  // digits + 1 against the size comes first and covers both reads after it.
  return digits > 0 && digits + 1 < line.size() && (line[digits] == '.' || line[digits] == ')') &&
         line[digits + 1] == ' ';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A named HTML entity, without its ampersand and semicolon, and what replaces it. Names are
// compared with their case.
struct Entity {
  std::string_view name;
  std::string_view text;
};
constexpr Entity kEntities[] = {{"amp", "&"},    {"lt", "<"},    {"gt", ">"},       {"quot", "\""},
                                {"apos", "'"},   {"nbsp", " "},  {"mdash", " "},    {"ndash", "-"},
                                {"hellip", " "}, {"rsquo", "'"}, {"lsquo", "'"},    {"rdquo", "\""},
                                {"ldquo", "\""}, {"copy", " "},  {"euro", "\u20AC"}};

// Writes a code point as UTF-8, the reverse of the decoding in cleanText: 0x20AC becomes E2 82 AC.
// What is no character, and control characters including line feed and tab, become a space, so a
// numeric entity cannot bring in a line break.
void appendCodePoint(std::string& out, uint32_t point) {
  if (point == 0 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) || point < 0x20 ||
      (point >= 0x7F && point < 0xA0)) {
    out += ' ';
  } else if (point < 0x80) {
    out += char(point);
  } else if (point < 0x800) {
    out += char(0xC0 | point >> 6);
    out += char(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += char(0xE0 | point >> 12);
    out += char(0x80 | ((point >> 6) & 0x3F));
    out += char(0x80 | (point & 0x3F));
  } else {
    out += char(0xF0 | point >> 18);
    out += char(0x80 | ((point >> 12) & 0x3F));
    out += char(0x80 | ((point >> 6) & 0x3F));
    out += char(0x80 | (point & 0x3F));
  }
}

// Tags whose end is a paragraph's end.
bool isBlockTag(std::string_view name) {
  constexpr std::string_view kBlocks[] = {
      "p",  "div", "br", "li", "ul", "ol", "h1", "h2",    "h3",         "h4",    "h5",     "h6",
      "tr", "td",  "th", "dt", "dd", "dl", "hr", "table", "blockquote", "title", "section"};
  return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

// Lines of plain text as paragraphs: a line of marks alone ("----", "===") is a break, and so is
// the end of a line that ends with a colon, or of a short one that a full stop or comma does not
// end (a heading, a term before its definition), whose words are no part of the sentence after
// them. Longer lines are a paragraph's lines, wrapped.
std::string paragraphsOfLines(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Any byte from 0x80 up counts as part of a word, so a line in Cyrillic or Chinese is not
    // taken for a line of marks. A blank line has no words either and becomes a break.
    const bool words = std::any_of(line.begin(), line.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             static_cast<unsigned char>(c) >= 0x80;
    });
    if (!words) {
      out += "\n\n";
      continue;
    }
    out.append(line);
    // The line holds at least one word byte here, so back() has something to read.
    const char last = line.back();
    const bool continues = last == '.' || last == ',' || last == ';' || last == '!' ||
                           last == '?' || last == '"' || last == ')';
    // The 40 counts bytes, not characters. "Shopping list" ends its paragraph, "and so we left."
    // goes on to the next line, and a final colon breaks whatever the length.
    out += (line.size() <= 40 && !continues) || last == ':' ? "\n\n" : "\n";
  }
  return out;
}

}  // namespace

// The first path that fails ends the search with its reason, and no partial list is returned. A
// file reached through two of the paths is listed and counted twice.
std::variant<WritingFiles, std::string> findWritingFiles(const std::vector<fs::path>& paths) {
  WritingFiles found;
  std::error_code error;
  for (const auto& path : paths) {
    if (fs::is_directory(path, error)) {
      std::vector<fs::path> inside;
      // The increment sets error anew after each entry, so an entry whose type cannot be read is
      // merely skipped, while a walk that fails ends the loop and is reported below.
      for (fs::recursive_directory_iterator
               it(path, fs::directory_options::skip_permission_denied, error),
           end;
           !error && it != end; it.increment(error)) {
        // is_regular_file follows a link to its target, so links need the separate test to stay
        // out.
        if (it->is_regular_file(error) && !it->is_symlink(error) && isWritingName(it->path())) {
          inside.push_back(it->path());
        }
      }
      if (error) return "cannot read the folder " + path.string() + ": " + error.message();
      // Directory order is unspecified; sorting makes runs repeatable. It is done folder by
      // folder, so the paths themselves keep the order they were given in.
      std::sort(inside.begin(), inside.end());
      found.files.insert(found.files.end(), inside.begin(), inside.end());
    } else if (fs::is_regular_file(path, error)) {
      // A file named outright is taken whatever its ending; plainText reads an unknown one as
      // plain text.
      found.files.push_back(path);
    } else {
      return "there is no file or folder " + path.string();
    }
  }
  for (const auto& file : found.files) {
    const auto size = fs::file_size(file, error);
    if (error) return "cannot read " + file.string() + ": " + error.message();
    found.bytes += size;
    // Checked after each file, so the message can name the one that passed the limit. Exactly 32
    // MB is still accepted.
    if (found.bytes > kMostWritingBytes) {
      return "the writing named is more than " + std::to_string(kMostWritingBytes >> 20) +
             " MB (at " + file.string() + "); learn from fewer files or folders at a time";
    }
  }
  if (found.files.empty()) return "no plain text, Markdown or HTML file was found there";
  return found;
}

std::string markdownText(std::string_view markdown) {
  std::string out;
  bool inCode = false;
  std::string_view rest = markdown;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const std::string_view text = trimmed(line);
    // Either kind of fence flips the state, and one left open drops the rest of the text. The
    // break keeps the prose before and after the block from joining.
    if (text.starts_with("```") || text.starts_with("~~~")) {
      inCode = !inCode;
      out += "\n\n";
      continue;
    }
    if (inCode) continue;
    std::string_view content = text;
    bool own = false;  // a paragraph of its own
    if (content.starts_with('#')) {
      while (content.starts_with('#')) content.remove_prefix(1);
      own = true;
    } else if (isListItem(content)) {
      // isListItem has made sure of a space, so find cannot miss: "12. Milk" leaves "Milk".
      content.remove_prefix(content.find(' ') + 1);
      own = true;
    }
    while (content.starts_with('>')) content = trimmed(content.substr(1));
    if (own) out += "\n\n";
    out += content.empty() ? "\n" : withoutLinks(content) + "\n";
    if (own) out += "\n";
  }
  return out;
}

std::string htmlText(std::string_view html) {
  std::string out;
  for (size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      // Comments come before tags because they may contain a '>' of their own. One that never
      // closes takes the rest of the text with it.
      if (html.substr(i, 4) == "<!--") {
        const size_t end = html.find("-->", i);
        i = end == std::string_view::npos ? html.size() : end + 3;
        continue;
      }
      const size_t end = html.find('>', i);
      if (end == std::string_view::npos) break;
      std::string_view tag = html.substr(i + 1, end - i - 1);
      const bool closing = tag.starts_with('/');
      if (closing) tag.remove_prefix(1);
      // The name ends at white space or a slash, so "BR/" and "br class=x" both give "br".
      const std::string name = lower(std::string(tag.substr(0, tag.find_first_of(" \t\n/"))));
      i = end + 1;
      // What is not prose: its content goes.
      if (!closing && (name == "script" || name == "style" || name == "pre" || name == "head")) {
        const std::string closer = "</" + name;
        std::string rest = lower(std::string(html.substr(i)));
        const size_t close = rest.find(closer);
        // Stops at the closing tag rather than after it; the next round reads that as an ordinary
        // tag. Without a closer the rest is dropped.
        i = close == std::string::npos ? html.size() : i + close;
        continue;
      }
      if (isBlockTag(name)) out += "\n\n";
      continue;
    }
    if (html[i] == '&') {
      const size_t end = html.find(';', i);
      // The limit keeps a bare ampersand in prose from pairing with a distant semicolon. What is
      // not decoded falls through, and the ampersand is copied as it is.
      if (end != std::string_view::npos && end - i <= 10) {
        const std::string_view name = html.substr(i + 1, end - i - 1);
        bool decoded = false;
        if (name.starts_with('#')) {
          const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
          uint32_t point = 0;
          bool digits = name.size() > (hex ? 2u : 1u);
          for (size_t k = hex ? 2 : 1; digits && k < name.size(); ++k) {
            const char c = name[k];
            const int value = c >= '0' && c <= '9'          ? c - '0'
                              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                            : -1;
            // The range is tested before the multiplication, so point stays far below the limit of
            // 32 bits however many digits follow. A last digit may still carry it past 0x10FFFF,
            // which appendCodePoint turns into a space. For "&#x41;" the steps give 4, then 4 * 16
            // + 1 = 65, the letter A.
            digits = value >= 0 && point < 0x110000;
            point = point * (hex ? 16 : 10) + uint32_t(std::max(value, 0));
          }
          if (digits) {
            appendCodePoint(out, point);
            decoded = true;
          }
        } else {
          for (const Entity& entity : kEntities) {
            if (entity.name == name) {
              out += entity.text;
              decoded = true;
            }
          }
        }
        if (decoded) {
          i = end + 1;
          continue;
        }
      }
    }
    // Line feeds in HTML are spaces; paragraphs come from its tags.
    out += html[i] == '\n' ? ' ' : html[i];
    ++i;
  }
  return out;
}

std::string plainText(const fs::path& file, std::string_view bytes) {
  const std::string ending = lower(file.extension().string());
  const std::string text = cleanText(bytes);
  if (ending == ".md" || ending == ".markdown") return paragraphsOfLines(markdownText(text));
  if (ending == ".html" || ending == ".htm") return cleanText(htmlText(text));
  return paragraphsOfLines(text);
}

}  // namespace nelo::client
