#pragma once

#include "platform/linux/model_catalogue.h"
#include "platform/platform_error.h"

namespace nelo {

// Loads the model once in a short-lived child process and decodes a moment of silence with it.
// PocketSphinx ends the whole process with exit(1) on some malformed model files (garbage in
// mdef, means, sendump, ...); in the child that only fails the check. Blocks for about as long
// as a load takes.
MaybeError checkModelLoads(const InstalledModel& model);

}  // namespace nelo
