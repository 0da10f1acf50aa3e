/*
 * Replays the bytes a program writes to a terminal and keeps the rows they would leave, so that
 * tests can compare text. Bytes enter through feed, and step takes one character or control
 * sequence at a time, which moves the cursor or changes the cells. History and screen share one
 * list of rows, with top_ as the border between them, and wrapped_ must keep the same length as
 * that list. Controls it does not handle are collected in unknown_, and frames_ keeps the rows as
 * they stood before each run of erasing.
 */
#include "client/terminal_screen.h"

#include <algorithm>
#include <optional>

namespace nelo::test {

// A character or sequence cut off at the end of the bytes stays in pending_ until a later call
// completes it.
void TerminalScreen::feed(std::string_view bytes) {
  pending_.append(bytes);
  size_t used = 0;
  while (!pending_.empty() && (used = step()) > 0) pending_.erase(0, used);
}

std::vector<std::string> TerminalScreen::rows() const {
  return rowsFrom(0);
}

std::vector<std::string> TerminalScreen::scrollback() const {
  auto rows = rowsFrom(0);
  // Trailing empty rows are already gone, so there may be fewer than top_; the minimum keeps
  // resize from adding some back.
  rows.resize(std::min(rows.size(), top_));
  return rows;
}

std::vector<std::string> TerminalScreen::screenRows() const {
  return rowsFrom(top_);
}

std::vector<std::string> TerminalScreen::rowsFrom(size_t first) const {
  std::vector<std::string> rows;
  for (size_t i = first; i < cells_.size(); ++i) {
    const auto& cells = cells_[i];
    std::string row;
    for (const auto& cell : cells) row += cell.empty() ? " " : cell;
    // For a blank row the search gives npos, and adding one wraps to 0, which erases the whole
    // row.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// Returns how many bytes it used, or 0 when it needs more.
size_t TerminalScreen::step() {
  const auto byte = static_cast<unsigned char>(pending_[0]);
  if (byte == '\r') {
    column_ = 0;
    return 1;
  }
  if (byte == '\n') {
    nextRow();
    // After a full row the column equals columns_, one past the last cell, so moving off that row
    // brings it back inside.
    column_ = std::min(column_, columns_ - 1);
    return 1;
  }
  if (byte == 0x1b) return controlSequence();
  if (byte < 0x20 || byte == 0x7f) {
    unknown_.push_back(std::string(1, char(byte)));
    return 1;
  }
  // The lead byte gives the UTF-8 length, and each code point takes one cell.
  size_t length = 1;
  if (byte >= 0xF0) {
    length = 4;
  } else if (byte >= 0xE0) {
    length = 3;
  } else if (byte >= 0xC0) {
    length = 2;
  }
  if (pending_.size() < length) return 0;
  put(pending_.substr(0, length));
  return length;
}

size_t TerminalScreen::controlSequence() {
  if (pending_.size() < 2) return 0;
  if (pending_[1] != '[') {
    unknown_.push_back(pending_.substr(0, 2));
    return 2;
  }
  // For ESC [ 1 2 A the final byte is at index 4, the parameters are "12" and five bytes are used.
  size_t end = 2;
  while (end < pending_.size() && !(pending_[end] >= '@' && pending_[end] <= '~')) ++end;
  if (end == pending_.size()) return 0;
  const std::string parameters = pending_.substr(2, end - 2);
  const char final = pending_[end];
  if (final == 'A') {
    const size_t count = parameters.empty() ? 1 : std::stoul(parameters);
    // Stops at the top of the screen; history is out of the cursor's reach.
    row_ -= std::min(row_ - top_, count);
    column_ = std::min(column_, columns_ - 1);
  } else if (final == 'B') {
    const size_t count = parameters.empty() ? 1 : std::stoul(parameters);
    const size_t bottom = top_ + height_ - 1;
    // Unlike a line feed, this stops at the bottom row and does not scroll.
    row_ = std::min(row_ + count, bottom);
    while (cells_.size() <= row_) {
      cells_.emplace_back();
      wrapped_.push_back(false);
    }
    column_ = std::min(column_, columns_ - 1);
  } else if (final == 'J' && parameters.empty()) {
    beginErasing();
    // Erasing from the top left moves the screen's rows into history instead of dropping them.
    if (row_ == top_ && column_ == 0) scrollScreenIntoHistory();
    auto& cells = cells_[row_];
    if (cells.size() > column_) cells.resize(column_);
    cells_.resize(row_ + 1);
    wrapped_.resize(row_ + 1);
    wrapped_[row_] = false;
  } else if (final == 'K' && parameters.empty()) {
    beginErasing();
    auto& cells = cells_[row_];
    if (cells.size() > column_) cells.resize(column_);
  } else if ((final == 'l' || final == 'h') && parameters == "?25") {
    cursorVisible_ = final == 'h';
  } else {
    unknown_.push_back(pending_.substr(0, end + 1));
  }
  return end + 1;
}

// Only put ends a run of erasing, so clearing several rows in a row records one frame.
void TerminalScreen::beginErasing() {
  if (!erasing_) frames_.push_back(rows());
  erasing_ = true;
}

void TerminalScreen::scrollScreenIntoHistory() {
  // The rows of the screen up to its last written one stay where they are, as history; the
  // screen starts below them, empty, with the cursor at its top left.
  size_t used = 0;
  for (size_t i = top_; i < cells_.size(); ++i) {
    if (!cells_[i].empty()) used = i + 1 - top_;
  }
  cells_.resize(top_ + used);
  wrapped_.resize(top_ + used);
  top_ += used;
  row_ = top_;
  if (cells_.size() <= row_) {
    cells_.emplace_back();
    wrapped_.push_back(false);
  }
}

void TerminalScreen::nextRow() {
  ++row_;
  if (row_ == cells_.size()) {
    cells_.emplace_back();
    wrapped_.push_back(false);
  }
  // With a height of 3, moving to row 3 makes top_ 1, and row 0 becomes history.
  if (row_ >= top_ + height_) top_ = row_ + 1 - height_;
}

void TerminalScreen::resize(size_t columns, size_t height) {
  // The lines as written, each with where the cursor is in it, if it is.
  struct Line {
    std::vector<std::string> cells;
    std::optional<size_t> cursor;
  };
  std::vector<Line> lines;
  bool continues = false;
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (!continues) lines.emplace_back();
    auto& line = lines.back();
    if (i == row_) line.cursor = line.cells.size() + column_;
    // A wrapped row is full; a partial one is padded only up to the cursor.
    auto cells = cells_[i];
    // Padding uses the old width, so columns_ may change only after this loop.
    if (wrapped_[i]) cells.resize(columns_);
    line.cells.insert(line.cells.end(), cells.begin(), cells.end());
    continues = wrapped_[i];
  }
  columns_ = columns;
  height_ = height;
  cells_.clear();
  wrapped_.clear();
  for (const auto& line : lines) {
    const size_t first = cells_.size();
    size_t start = 0;
    // Runs at least once, so an empty line keeps its row.
    do {
      const size_t end = std::min(line.cells.size(), start + columns);
      cells_.emplace_back(line.cells.begin() + long(start), line.cells.begin() + long(end));
      wrapped_.push_back(end < line.cells.size());
      start = end;
    } while (start < line.cells.size());
    if (line.cursor) {
      const size_t rows = cells_.size() - first;
      // Ten cells at width 5 fill two rows. A cursor at 10 would land on a third, so it stays on
      // the second at column 5, waiting to wrap.
      const size_t row = std::min(*line.cursor / columns, rows - 1);
      row_ = first + row;
      column_ = *line.cursor - row * columns;
    }
  }
  top_ = row_ + 1 > height_ ? row_ + 1 - height_ : 0;
}

void TerminalScreen::put(std::string cell) {
  erasing_ = false;
  // The wrap waits for the next character, so a line that exactly fills the row opens no new one.
  if (column_ == columns_) {
    column_ = 0;
    wrapped_[row_] = true;
    nextRow();
  }
  auto& cells = cells_[row_];
  if (cells.size() <= column_) cells.resize(column_ + 1);
  cells[column_++] = std::move(cell);
}

}  // namespace nelo::test
