#include "client/live_frame.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "client/terminal_text.h"
#include "client/word_wrap.h"

namespace nelo::client {

namespace {

constexpr size_t kBarCells = 24;
constexpr std::string_view kTranscriptMark = "> ";
constexpr std::string_view kTranscriptIndent = "  ";

std::string bar(double fraction, char filled, char empty) {
  // The fraction must lie between 0 and 1, since the unsigned subtraction below would wrap for
  // more than 24 cells. At 0.4, 9.6 rounds to 10 filled cells and 14 empty ones, so the bar keeps
  // its width.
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

void append(std::vector<std::string>& rows, std::vector<std::string> more) {
  rows.insert(rows.end(), std::make_move_iterator(more.begin()),
              std::make_move_iterator(more.end()));
}

// The transcript's rows: the first marked, the others indented to line up under it.
std::vector<std::string> transcriptRows(const std::string& transcript, size_t columns) {
  // Falling back to a width of 1 keeps the subtraction from wrapping around on a screen of two
  // columns or fewer.
  const size_t width = columns > kTranscriptMark.size() ? columns - kTranscriptMark.size() : 1;
  auto rows = wrapWords(printable(transcript), width);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i] = std::string(i == 0 ? kTranscriptMark : kTranscriptIndent) + rows[i];
    // On a screen narrower than the mark itself the row is cut.
    if (columns <= kTranscriptMark.size()) rows[i] = wrapWords(rows[i], columns).front();
    // In a row of nothing but spaces the search gives npos, and npos + 1 is 0, so the row is
    // emptied.
    rows[i].erase(rows[i].find_last_not_of(' ') + 1);
  }
  return rows;
}

}  // namespace

std::vector<std::string> liveFrame(const Dictation& dictation, ScreenSize screen) {
  const size_t columns = std::max<size_t>(screen.columns, 1);
  // A row shorter than the screen: a block that fills it would have its first row at the top,
  // where a redraw's erasing is a clear screen for some terminals (tmux), and the row above
  // keeps what the user typed to start the dictation in sight.
  const size_t height = std::max<size_t>(screen.rows, 2) - 1;
  std::string status = "nelo-dictate: " + std::string(describe(dictation.phase));
  if (const auto keys = keysFor(dictation.phase); !keys.empty()) {
    status += "   (" + std::string(keys) + ")";
  }
  std::vector<std::string> rows = wrapWords(status, columns);
  if (dictation.phase == Phase::downloading) {
    const double progress = dictation.progress.value_or(0);
    append(rows, wrapWords("model " + bar(progress, '#', '-') + " " +
                               std::to_string(std::lround(progress * 100)) + "%",
                           columns));
  }
  if (showsLevel(dictation.phase)) {
    append(rows, wrapWords("level " + bar(dictation.level, '#', '.'), columns));
  }
  if (rows.size() >= height) {
    rows.resize(height);
    return rows;
  }
  if (showsLevel(dictation.phase) || !dictation.transcript.empty()) {
    auto transcript = transcriptRows(dictation.transcript, columns);
    const size_t room = height - rows.size();
    if (transcript.size() > room) transcript.erase(transcript.begin(), transcript.end() - room);
    append(rows, std::move(transcript));
  }
  return rows;
}

}  // namespace nelo::client
