#include "client/plain_display.h"

#include <cmath>
#include <string>

#include "client/terminal_text.h"

namespace nelo::client {

namespace {

// The line for entering a phase; "starting" has none, since nothing has happened yet, and the
// terminal phases have the outcome line.
std::string_view phaseLine(Phase phase) {
  switch (phase) {
    case Phase::ready:
      return "ready";
    case Phase::preparing:
      return "preparing";
    case Phase::listening:
      return "listening";
    case Phase::finalizing:
      return "finalizing";
    default:
      return "";
  }
}

}  // namespace

void PlainDisplay::update(const Dictation& dictation, Change change) {
  if (dictation.ended()) return;
  if (change == Change::transcript) return line("partial: " + printable(dictation.transcript));
  if (change != Change::phase && change != Change::progress) return;
  if (dictation.phase == Phase::downloading) {
    // Progress may be reported far more finely than a log needs.
    const int percent = int(std::lround(dictation.progress.value_or(0) * 100));
    if (percent_ == percent) return;
    percent_ = percent;
    return line("downloading " + std::to_string(percent) + "%");
  }
  percent_.reset();
  line(phaseLine(dictation.phase));
}

void PlainDisplay::note(std::string_view text) {
  writeAll(errors_, "nelo-speech: " + printable(text) + "\n");
}

void PlainDisplay::finish(const Dictation& dictation) {
  if (dictation.ended()) line(outcomeLine(dictation));
}

void PlainDisplay::line(std::string_view text) {
  if (text.empty()) return;
  writeAll(output_, std::string(text) + "\n");
}

}  // namespace nelo::client
