#include "client/live_display.h"

#include <sys/ioctl.h>

#include <cmath>

#include "client/terminal_text.h"

namespace nelo::client {

namespace {

constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";
constexpr size_t kBarCells = 24;

std::string bar(double fraction, char filled, char empty) {
  const auto cells = size_t(std::lround(fraction * double(kBarCells)));
  return "[" + std::string(cells, filled) + std::string(kBarCells - cells, empty) + "]";
}

std::string_view keysFor(Phase phase) {
  switch (phase) {
    case Phase::listening:
      return "Enter: stop   Esc: cancel";
    case Phase::finalizing:
      return "";
    default:
      return "Esc: cancel";
  }
}

bool showsLevel(Phase phase) {
  return phase == Phase::listening || phase == Phase::finalizing;
}

}  // namespace

std::vector<std::string> liveFrame(const Dictation& dictation) {
  std::string status = "nelo-dictate: " + std::string(describe(dictation.phase));
  if (const auto keys = keysFor(dictation.phase); !keys.empty()) {
    status += "   (" + std::string(keys) + ")";
  }
  std::vector<std::string> frame{status};
  if (dictation.phase == Phase::downloading) {
    const double progress = dictation.progress.value_or(0);
    frame.push_back("model " + bar(progress, '#', '-') + " " +
                    std::to_string(std::lround(progress * 100)) + "%");
  }
  if (showsLevel(dictation.phase)) frame.push_back("level " + bar(dictation.level, '#', '.'));
  if (showsLevel(dictation.phase) || !dictation.transcript.empty()) {
    frame.push_back("> " + printable(dictation.transcript));
  }
  return frame;
}

LiveDisplay::~LiveDisplay() {
  if (cursorHidden_) writeAll(terminal_, kShowCursor);
}

void LiveDisplay::update(const Dictation& dictation, Change change) {
  if (change == Change::none || dictation.ended()) return;
  auto frame = liveFrame(dictation);
  // Levels arrive ten times a second; most move the meter by less than a cell.
  if (frame == frame_) return;
  redraw("", std::move(frame));
}

void LiveDisplay::note(std::string_view line) {
  redraw("nelo-speech: " + printable(line) + "\r\n", frame_);
}

void LiveDisplay::finish(const Dictation& dictation) {
  std::string last;
  if (dictation.phase == Phase::finished) {
    last =
        dictation.transcript.empty() ? "(nothing was recognised)" : printable(dictation.transcript);
  } else {
    last = outcomeLine(dictation);
  }
  redraw(last.empty() ? "" : last + "\r\n", {});
  if (cursorHidden_) writeAll(terminal_, kShowCursor);
  cursorHidden_ = false;
}

void LiveDisplay::redraw(const std::string& before, std::vector<std::string> frame) {
  std::string bytes;
  if (!cursorHidden_ && !frame.empty()) {
    bytes += kHideCursor;
    cursorHidden_ = true;
  }
  // Back to the block's first row, then clear to the end of the screen.
  if (rows_ > 0) {
    bytes += '\r';
    if (rows_ > 1) bytes += "\x1b[" + std::to_string(rows_ - 1) + "A";
    bytes += "\x1b[J";
  }
  bytes += before;
  const size_t width = columns();
  rows_ = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (i > 0) bytes += "\r\n";
    bytes += frame[i];
    // A line that fills its last row exactly leaves the cursor on that row, so ceil is right.
    rows_ += std::max<size_t>(1, (displayWidth(frame[i]) + width - 1) / width);
  }
  frame_ = std::move(frame);
  writeAll(terminal_, bytes);
}

size_t LiveDisplay::columns() const {
  winsize size{};
  if (ioctl(terminal_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace nelo::client
