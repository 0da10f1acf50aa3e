/*
 * Writes enrolment's messages to one descriptor in two styles. On a terminal, the level meter and
 * the progress bar overwrite their own line, and redrawing_ remembers that such a line is still
 * open, so that the next ordinary line ends it first. Elsewhere, each message is a plain line and
 * level changes are dropped.
 */
#include "client/enrolment_view.h"

#include <algorithm>
#include <cmath>

#include "client/terminal_text.h"

namespace nelo::client {

std::string EnrolView::bar(double fraction, char filled, char empty, size_t cells) {
  // Clamping keeps full within cells; otherwise the unsigned subtraction below could wrap round. A
  // fraction of 0.5 fills 15 of 30 cells.
  const auto full = size_t(std::lround(std::clamp(fraction, 0.0, 1.0) * double(cells)));
  return "[" + std::string(full, filled) + std::string(cells - full, empty) + "]";
}

void EnrolView::redraw(const std::string& text) {
  // Returns to the first column and erases the whole line, so a shorter text leaves no tail of the
  // longer one before it.
  writeAll(fd_, "\r\x1b[2K" + text);
  redrawing_ = true;
}

void EnrolView::endRedrawn() {
  if (redrawing_) writeAll(fd_, "\r\n");
  redrawing_ = false;
}

void EnrolView::line(const std::string& text) {
  endRedrawn();
  // In raw mode a line feed may not return to the left edge, hence the carriage return.
  writeAll(fd_, text + (terminal_ ? "\r\n" : "\n"));
}

void EnrolView::prompt(size_t number, size_t total, const std::string& text, size_t enough) {
  const std::string counter = std::to_string(number) + "/" + std::to_string(total);
  if (!terminal_) return line("prompt " + counter + ": " + text);
  // Numbers start at 1, so prompt 21 is the first one shown with 20 already read.
  const bool mayFinish = number > enough;
  line("");
  line("Prompt " + counter + (mayFinish ? "   (you may finish now: f)" : ""));
  line("  " + text);
  line("Read it aloud, then Enter.   r: again   f: finish" +
       (mayFinish ? std::string() : " (after " + std::to_string(enough) + ")") + "   Esc: quit");
}

void EnrolView::listening() {
  if (!terminal_) return line("listening");
  redraw("level " + bar(0, '#', '.'));
}

void EnrolView::level(double level) {
  if (terminal_) redraw("level " + bar(level, '#', '.'));
}

void EnrolView::recorded(double seconds) {
  // Rounded to whole tenths before splitting, so a carry reaches the seconds: 2.96 becomes 30
  // tenths and prints as 3.0.
  const long tenths = std::lround(seconds * 10);
  line("recorded " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s");
}

void EnrolView::note(const std::string& text) {
  line(text);
}

void EnrolView::progress(double fraction, const std::string& step) {
  const std::string percent = std::to_string(std::lround(fraction * 100)) + "%";
  if (terminal_) return redraw("adapting " + bar(fraction, '#', '-') + " " + percent + " " + step);
  // Plain output gets one line per step, with the percentage at which that step was first
  // reported.
  if (step == lastStep_) return;
  lastStep_ = step;
  line("adapting: " + percent + " " + step);
}

}  // namespace nelo::client
