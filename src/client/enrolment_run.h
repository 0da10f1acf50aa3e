#pragma once

#include <string>

#include "client/options.h"

namespace nelo::client {

// nelo-dictate --enrol: the speaker reads prompts, the general model is adapted to them, and
// the result replaces the per-user model only once it has been checked; --undo brings back
// what the last enrolment replaced. The exit status: 0 done, 1 failed or given up (nothing
// changed then).
int runEnrolment(const Options& options, const std::string& enginePath);

}  // namespace nelo::client
