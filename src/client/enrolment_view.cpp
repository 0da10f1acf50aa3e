#include "client/enrolment_view.h"

#include <algorithm>
#include <cmath>

#include "client/terminal_text.h"
#include "client/view_terminal.h"
#include "client/word_wrap.h"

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
  if (!terminal_) return writeAll(fd_, text + "\n");
  // A line wider than the terminal is cut between words rather than wherever it reaches the edge.
  const size_t columns = screenSizeOf(fd_).columns;
  if (displayWidth(text) < columns) return writeAll(fd_, text + "\r\n");
  std::string rows;
  for (const auto& row : wrapWords(text, columns - 1)) rows += row + "\r\n";
  writeAll(fd_, rows);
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

void EnrolView::beginAdapting(size_t count, size_t heldBack, const std::string& readings) {
  steps_.clear();
  adaptingEnded_ = false;
  for (const std::string& words :
       {"reading your " + std::to_string(count) + " " + readings,
        std::string("measuring the average sound of your voice"),
        std::string("moving the model's sounds towards your voice (MLLR)"),
        std::string("refining each sound of the model (MAP)"),
        "trying the models on the " +
            (heldBack == 1 ? readings.substr(0, readings.size() - 1)
                           : std::to_string(heldBack) + " " + readings) +
            " held back",
        std::string("saving your voice profile and checking that it loads")}) {
    steps_.push_back(Step{.words = words});
  }
  endRedrawn();
  if (!terminal_) return line("adapting the model to your voice");
  // A screen of its own: the readings scroll up out of sight (into the terminal's history, not
  // erased), and the list starts at the top.
  const size_t height = screenSizeOf(fd_).rows;
  if (height > 1) {
    writeAll(fd_, std::string(height - 1, '\n') + "\x1b[" + std::to_string(height - 1) + "A");
  }
  drawnRows_ = 0;
  drawSteps();
}

void EnrolView::adapting(const AdaptationProgress& progress) {
  // Writing the chosen model to where it waits for its check is a moment's copying, part of
  // the check: saving begins only once the profile is known to be kept.
  if (progress.step == AdaptationStep::writing) return;
  begin(size_t(progress.step), progress.done, progress.total);
}

void EnrolView::saving() {
  begin(steps_.size() - 1, 0, 0);
}

void EnrolView::begin(size_t index, size_t done, size_t total) {
  if (index >= steps_.size()) return;
  const auto now = Clock::now();
  for (size_t i = 0; i < index; ++i) {
    if (steps_[i].began && !steps_[i].ended) steps_[i].ended = now;
  }
  Step& step = steps_[index];
  step.done = done;
  step.total = total;
  if (!step.began) {
    step.began = now;
    if (!terminal_) line("adapting: " + step.words);
  }
  if (terminal_) drawSteps();
}

void EnrolView::endAdapting(bool completed) {
  adaptingEnded_ = true;
  for (Step& step : steps_) {
    if (step.began && !step.ended) {
      step.ended = Clock::now();
      step.stopped = !completed;
    }
  }
  if (terminal_ && !steps_.empty()) drawSteps();
}

std::string EnrolView::stepRow(const Step& step, size_t wordsWidth) const {
  const char* mark = !step.began ? "[ ]" : !step.ended ? "[>]" : step.stopped ? "[-]" : "[x]";
  std::string row = std::string("  ") + mark + " " + step.words;
  if (!step.began) return row;
  row += std::string(wordsWidth - step.words.size(), ' ');
  std::string count;
  if (step.total > 0) count = std::to_string(step.done) + " of " + std::to_string(step.total);
  row += "  " + std::string(count.size() < 9 ? 9 - count.size() : 0, ' ') + count;
  const double seconds =
      std::chrono::duration<double>(step.ended.value_or(Clock::now()) - *step.began).count();
  const long tenths = std::lround(seconds * 10);
  const std::string time = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
  return row + std::string(time.size() < 9 ? 9 - time.size() : 0, ' ') + time;
}

void EnrolView::drawSteps() {
  size_t wordsWidth = 0;
  for (const Step& step : steps_) wordsWidth = std::max(wordsWidth, step.words.size());
  std::vector<std::string> rows = {"nelo-dictate: adapting the model to your voice" +
                                       std::string(adaptingEnded_ ? "" : "   (Ctrl-C: give up)"),
                                   ""};
  for (const Step& step : steps_) rows.push_back(stepRow(step, wordsWidth));
  // Drawn in place, from the first row down: each row overwritten and its rest erased, never
  // the screen below its top left corner (which some terminals, tmux among them, take for a
  // clear screen and copy into their history). Rows stop short of the last column, where a
  // terminal would wrap them, and a screen too short for the list shows its end.
  const ScreenSize screen = screenSizeOf(fd_);
  if (rows.size() >= screen.rows) rows.erase(rows.begin(), rows.end() - (screen.rows - 1));
  std::string bytes;
  if (drawnRows_ > 0) bytes += "\r\x1b[" + std::to_string(drawnRows_) + "A";
  for (auto& row : rows) {
    if (row.size() >= screen.columns) row.resize(screen.columns - 1);
    bytes += row + "\x1b[K\r\n";
  }
  if (!rows.empty()) bytes += "\x1b[J";  // below the list: what a narrowed terminal left
  writeAll(fd_, bytes);
  drawnRows_ = rows.size();
}

}  // namespace nelo::client
