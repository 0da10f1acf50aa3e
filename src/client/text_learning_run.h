#pragma once

#include "client/options.h"

namespace nelo::client {

// nelo-dictate --learn-text PATH...: reads the user's writing (and the words of the dictations
// the engine kept, where they turned keeping on), turns it into the words a person says, and
// puts a language model of them in place for the engine to mix into every dictation in that
// language, keeping the one it replaces. --learn-text --undo brings that one back;
// --forget-text removes both. Progress goes to standard error (redrawn on a terminal, a line a
// step otherwise), the outcome to standard output. The exit status: 0 done, 1 failed (nothing
// changed then).
int runTextLearning(const Options& options);

}  // namespace nelo::client
