#pragma once

#include <string>
#include <vector>

#include "client/view_terminal.h"
#include "host/dictation.h"

namespace nelo::client {

using host::Dictation;
using host::Phase;

// The live block's rows for a dictation, without escape sequences: the state and the keys, the
// download bar or the level meter, and the transcript, each wrapped at word boundaries so that
// no row is wider than the screen. The block is at least one row shorter than the screen: a
// transcript that does not fit shows its last rows, below the rows above it, which stay.
std::vector<std::string> liveFrame(const Dictation& dictation, ScreenSize screen);

}  // namespace nelo::client
