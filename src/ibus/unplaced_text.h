#pragma once

#include <string>

#include "ibus/input_context.h"

namespace nelo::ibus {

// Keeps a dictation that no field and no clipboard could take, so that not a word is lost: it is
// added to $XDG_DATA_HOME/nelo-speech/unplaced-dictations.txt (private to the user), and the user
// is told where it is.
void keepUnplaced(const std::string& text, Desktop& desktop);

}  // namespace nelo::ibus
