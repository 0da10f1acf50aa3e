#pragma once

#include "base/word_errors.h"

namespace nelo::client {

// The engine's model checker counts word errors too: one count for both.
using nelo::wordErrors;

}  // namespace nelo::client
