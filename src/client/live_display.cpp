#include "client/live_display.h"

#include "client/terminal_text.h"
#include "client/word_wrap.h"

namespace nelo::client {

namespace {

constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";

// Lines for the terminal: each line feed becomes a carriage return and a line feed, so the text
// starts at the left whatever the terminal's output settings.
std::string terminalLines(const std::string& text) {
  std::string lines;
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

}  // namespace

LiveDisplay::~LiveDisplay() {
  if (cursorHidden_) writeAll(terminal_, kShowCursor);
}

void LiveDisplay::update(const Dictation& dictation, Change change) {
  if (change == Change::none || dictation.ended()) return;
  shown_ = dictation;
  // Levels arrive ten times a second; most move the meter by less than a cell.
  if (liveFrame(shown_, screenSize()) == frame_ && drawnColumns_ == screenSize().columns) return;
  redraw("", true);
}

void LiveDisplay::note(std::string_view line) {
  redraw("nelo-speech: " + printable(line) + "\r\n", true);
}

void LiveDisplay::resized() {
  if (!rowWidths_.empty()) redraw("", true);
}

void LiveDisplay::finish(const Dictation& dictation) {
  std::string last;
  if (dictation.phase == Phase::finished) {
    if (finalText_ == FinalText::shown) {
      last = dictation.transcript.empty() ? "(nothing was recognised)"
                                          : printable(dictation.transcript);
    }
  } else {
    last = terminalLines(outcomeLine(dictation));
  }
  redraw(last.empty() ? "" : last + "\r\n", false);
  if (cursorHidden_) writeAll(terminal_, kShowCursor);
  cursorHidden_ = false;
}

void LiveDisplay::redraw(const std::string& before, bool withBlock) {
  const ScreenSize screen = screenSize();
  std::string bytes;
  if (!cursorHidden_ && withBlock) {
    bytes += kHideCursor;
    cursorHidden_ = true;
  }
  // Back to the block's first row, then clear it and the rows below. The cursor is on the
  // block's last row. A terminal that was narrowed since may have rewrapped each row over
  // several (most do; xterm cuts them instead, and then this climbs a little higher than the
  // block, which costs a few rows of old output but leaves nothing of the block behind). The
  // rows below the first are erased from the second: tmux takes "erase below" from the screen's
  // top left corner for a clear screen and pushes the whole screen into its history, which would
  // leave a copy of the block there at every redraw of a block at the top.
  if (!rowWidths_.empty()) {
    size_t above = 0;
    for (size_t width : rowWidths_) {
      above += screen.columns < drawnColumns_ ? rowsTaken(width, screen.columns) : 1;
    }
    above -= 1;
    bytes += '\r';
    if (above > 0) bytes += "\x1b[" + std::to_string(above) + "A";
    bytes += "\x1b[K";
    if (above > 0) bytes += "\x1b[B\x1b[J\x1b[A";
  }
  bytes += before;
  rowWidths_.clear();
  frame_.clear();
  if (withBlock) {
    frame_ = liveFrame(shown_, screen);
    for (size_t i = 0; i < frame_.size(); ++i) {
      if (i > 0) bytes += "\r\n";
      bytes += frame_[i];
      rowWidths_.push_back(displayWidth(frame_[i]));
    }
    drawnColumns_ = screen.columns;
  }
  writeAll(terminal_, bytes);
}

ScreenSize LiveDisplay::screenSize() const {
  return screenSizeOf(terminal_);
}

}  // namespace nelo::client
