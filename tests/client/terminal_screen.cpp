#include "client/terminal_screen.h"

#include <algorithm>

namespace nelo::test {

void TerminalScreen::feed(std::string_view bytes) {
  pending_.append(bytes);
  size_t used = 0;
  while (!pending_.empty() && (used = step()) > 0) pending_.erase(0, used);
}

std::vector<std::string> TerminalScreen::rows() const {
  std::vector<std::string> rows;
  for (const auto& cells : cells_) {
    std::string row;
    for (const auto& cell : cells) row += cell.empty() ? " " : cell;
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

size_t TerminalScreen::step() {
  const auto byte = static_cast<unsigned char>(pending_[0]);
  if (byte == '\r') {
    column_ = 0;
    return 1;
  }
  if (byte == '\n') {
    ++row_;
    if (row_ == cells_.size()) cells_.emplace_back();
    column_ = std::min(column_, columns_ - 1);
    return 1;
  }
  if (byte == 0x1b) return controlSequence();
  if (byte < 0x20 || byte == 0x7f) {
    unknown_.push_back(std::string(1, char(byte)));
    return 1;
  }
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
  size_t end = 2;
  while (end < pending_.size() && !(pending_[end] >= '@' && pending_[end] <= '~')) ++end;
  if (end == pending_.size()) return 0;
  const std::string parameters = pending_.substr(2, end - 2);
  const char final = pending_[end];
  if (final == 'A') {
    const size_t count = parameters.empty() ? 1 : std::stoul(parameters);
    row_ -= std::min(row_, count);
    column_ = std::min(column_, columns_ - 1);
  } else if (final == 'J' && parameters.empty()) {
    frames_.push_back(rows());
    auto& cells = cells_[row_];
    if (cells.size() > column_) cells.resize(column_);
    cells_.resize(row_ + 1);
  } else if (final == 'K' && parameters.empty()) {
    auto& cells = cells_[row_];
    if (cells.size() > column_) cells.resize(column_);
  } else if ((final == 'l' || final == 'h') && parameters == "?25") {
    cursorVisible_ = final == 'h';
  } else {
    unknown_.push_back(pending_.substr(0, end + 1));
  }
  return end + 1;
}

void TerminalScreen::put(std::string cell) {
  if (column_ == columns_) {
    column_ = 0;
    ++row_;
    if (row_ == cells_.size()) cells_.emplace_back();
  }
  auto& cells = cells_[row_];
  if (cells.size() <= column_) cells.resize(column_ + 1);
  cells[column_++] = std::move(cell);
}

}  // namespace nelo::test
