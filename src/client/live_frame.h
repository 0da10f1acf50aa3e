#pragma once

#include <string>
#include <vector>

#include "host/dictation.h"

namespace nelo::client {

using host::Dictation;
using host::Phase;

// A terminal's size in character cells.
struct ScreenSize {
  size_t columns = 80;
  size_t rows = 24;
};

// The live block's rows for a dictation, without escape sequences: the state and the keys, the
// download bar or the level meter, and the transcript, each wrapped at word boundaries so that
// no row is wider than the screen. The block is at least one row shorter than the screen: a
// transcript that does not fit shows its last rows, below the rows above it, which stay.
std::vector<std::string> liveFrame(const Dictation& dictation, ScreenSize screen);

}  // namespace nelo::client
