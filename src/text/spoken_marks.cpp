/*
 * Reads a punctuation table front to back, splitting each line at its tabs into a mark and
 * skipping rows that fail a check, so the rest still load in table order.
 */
#include "text/spoken_marks.h"

#include "text/phrase_tokens.h"

namespace nelo {

namespace {

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    // At the last field tab is npos; the count stays huge and substr clamps it to the line's end.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::string unescaped(std::string_view text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      result += '\n';
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

}  // namespace

std::vector<SpokenMark> readSpokenMarks(std::string_view table) {
  std::vector<SpokenMark> marks;
  while (!table.empty()) {
    const size_t end = table.find('\n');
    std::string_view line = table.substr(0, end);
    // Without a final line feed, end is npos and end + 1 would wrap to 0, so the loop would never
    // finish.
    table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const auto fields = fieldsOf(line);
    if (fields.size() != 5) continue;
    const auto yes = [](std::string_view field) { return field == "yes"; };
    SpokenMark mark{phraseTokens(fields[0]), unescaped(fields[1])};
    if (fields[2] == "before") {
      mark.spaceBefore = false;
      mark.spaceAfter = true;
    } else if (fields[2] == "after") {
      mark.spaceBefore = true;
      mark.spaceAfter = false;
    } else if (fields[2] == "both") {
      mark.spaceBefore = mark.spaceAfter = false;
    } else {
      continue;
    }
    mark.endsSentence = yes(fields[3]);
    mark.favoured = yes(fields[4]);
    // A mark without words would match at any position and replace none, so the formatter's loop
    // could stop advancing.
    if (mark.said.empty() || mark.written.empty()) continue;
    marks.push_back(std::move(mark));
  }
  return marks;
}

}  // namespace nelo
