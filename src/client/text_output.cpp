/*
 * Prints a finished transcript to the output, or the outcome of a dictation that ended otherwise
 * to the error descriptor when there is one.
 */
#include "client/text_output.h"

#include <string>

#include "client/terminal_text.h"

namespace nelo::client {

void TextOutput::note(std::string_view line) {
  if (errors_) writeAll(*errors_, "nelo-speech: " + printable(line) + "\n");
}

void TextOutput::finish(const Dictation& dictation) {
  if (dictation.phase == Phase::finished) {
    if (!dictation.transcript.empty()) {
      writeAll(output_, printable(dictation.transcript, LineFeeds::kept) + "\n");
    }
    // An empty transcript returns here too, printing nothing.
    return;
  }
  if (errors_ && dictation.ended())
    writeAll(*errors_, "nelo-dictate: " + outcomeLine(dictation) + "\n");
}

}  // namespace nelo::client
