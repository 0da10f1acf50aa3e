#include "client/display.h"

#include <string>

#include "client/terminal_text.h"

namespace nelo::client {

std::string outcomeLine(const Dictation& dictation) {
  switch (dictation.phase) {
    case Phase::finished:
      return "final: " + printable(dictation.transcript);
    case Phase::cancelled:
      return "cancelled";
    case Phase::failed:
      return "error: " + printable(dictation.errorMessage) + " (" + printable(dictation.errorCode) +
             ")";
    default:
      return "";
  }
}

}  // namespace nelo::client
