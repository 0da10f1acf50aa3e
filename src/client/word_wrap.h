#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nelo::client {

// Printable text (see printable()) cut into rows no wider than `width` terminal columns, at the
// spaces between words; a word wider than a whole row is cut where the row ends. The spaces
// between two words on one row stay as they were; those at a row's ends go. Text with no words
// gives one empty row.
std::vector<std::string> wrapWords(std::string_view text, size_t width);

// How many rows a row of `rowWidth` columns takes on a terminal `width` columns wide, once the
// terminal has wrapped it (a reflowing terminal rewraps old rows so when it is narrowed).
size_t rowsTaken(size_t rowWidth, size_t width);

}  // namespace nelo::client
