#pragma once

#include <string>

#include "client/options.h"

namespace nelo::client {

// nelo-dictate --learn: "on" makes the folder in which the engine keeps the user's dictations,
// "off" deletes it with all it holds, and "now" adapts the model to the utterances kept there,
// keeping the result only when it does better than the model in use on those held back. The
// exit status: 0 done, 1 failed or not kept (nothing changed then).
int runLearning(const Options& options, const std::string& enginePath);

}  // namespace nelo::client
