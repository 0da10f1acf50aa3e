#pragma once

#include <string_view>

#include "client/dictation.h"

namespace nelo::client {

// Shows a dictation to the person who runs nelo-dictate.
class Display {
 public:
  virtual ~Display() = default;

  // After each event that changed something.
  virtual void update(const Dictation& dictation, Change change) = 0;
  // A line the engine wrote on its standard error.
  virtual void note(std::string_view line) = 0;
  // Once, at the end: the final text, "cancelled" or the error. A dictation that has not ended
  // (the engine stopped without a word) shows nothing more; the caller says why.
  virtual void finish(const Dictation& dictation) = 0;
};

// The one line that ends a dictation in either display: the final text is left to each.
std::string outcomeLine(const Dictation& dictation);

}  // namespace nelo::client
