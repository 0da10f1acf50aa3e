#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nelo::test {

// A terminal just capable enough to show what nelo-dictate draws: printable text with wrapping
// at the right margin (deferred, as real terminals do), carriage return, line feed, cursor up and
// down (CSI n A and B, never past the screen's top or bottom), erase below (CSI J), erase line
// (CSI K) and cursor visibility (CSI ? 25 l / h). Rows that leave the top of the screen go to the
// scrollback; so does the whole screen when it is erased from its top left corner, as tmux does
// (scroll-on-clear). A resize rewraps the rows the terminal wrapped itself, as most terminals do.
// Anything else is kept in unknown() so a test can insist there is nothing it does not
// understand.
class TerminalScreen {
 public:
  TerminalScreen(size_t columns, size_t height) : columns_(columns), height_(height) {}

  // Bytes as the program wrote them; a sequence cut between two calls is completed by the next.
  void feed(std::string_view bytes);

  // The rows, the scrollback's first, trailing spaces and trailing empty rows removed.
  std::vector<std::string> rows() const;
  // The rows that have left the screen, oldest first.
  std::vector<std::string> scrollback() const;
  // The rows on the screen, as rows() shows them.
  std::vector<std::string> screenRows() const;
  // A new size, with the rows rewrapped for it; the cursor stays after the same character.
  void resize(size_t columns, size_t height);
  // The rows as they stood each time the program began to erase them (the first CSI J or K after
  // text): one entry per frame it drew and then replaced, whatever pieces its output arrived in.
  const std::vector<std::vector<std::string>>& frames() const { return frames_; }
  bool cursorVisible() const { return cursorVisible_; }
  const std::vector<std::string>& unknown() const { return unknown_; }

 private:
  // Handles the sequence at the start of pending_; how many bytes it took, 0 when incomplete.
  size_t step();
  size_t controlSequence();
  void put(std::string cell);
  void nextRow();
  void beginErasing();
  void scrollScreenIntoHistory();
  std::vector<std::string> rowsFrom(size_t first) const;

  size_t columns_;
  size_t height_;
  std::vector<std::vector<std::string>> cells_ = {{}};  // one UTF-8 character per cell
  std::vector<bool> wrapped_ = {false};  // the row goes on in the next: the terminal wrapped it
  size_t top_ = 0;                       // the screen's first row; those above are scrollback
  size_t row_ = 0;
  size_t column_ = 0;  // equals columns_ after the last column is written: the wrap is pending
  bool cursorVisible_ = true;
  bool erasing_ = false;  // erasing since the last text
  std::string pending_;
  std::vector<std::vector<std::string>> frames_;
  std::vector<std::string> unknown_;
};

}  // namespace nelo::test
