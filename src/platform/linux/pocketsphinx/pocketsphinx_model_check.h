#pragma once

#include <filesystem>
#include <string>

#include "base/expected.h"
#include "platform/linux/pocketsphinx/model_catalogue.h"

namespace nelo {

// Where the engine's executables find their helper programs (nelo-speech-model-check,
// nelo-speech-replay): ../libexec/nelo-speech/ from their own directory, as installed and as
// built.
std::filesystem::path installedHelper(const std::string& name);
std::filesystem::path installedModelChecker();

// Loads the model once in nelo-speech-model-check, a short-lived process of its own, and
// decodes a moment of silence with it; for an English per-user model with a general model
// (model.general), a short bundled recording instead, with both, and fails when the model hears
// it otherwise. PocketSphinx ends the whole process with exit(1) on some malformed model files
// (garbage in mdef, means, sendump, ...); there that only fails the check. Blocks for about as
// long as a load takes (the comparison: two loads and two decodes of 3.5 s of speech). The
// checker dies with the thread that started it (a parent-death signal), which this wait keeps
// alive until the check is over: with the engine however it ends, killed included.
MaybeError checkModelLoads(const InstalledModel& model,
                           const std::filesystem::path& checker = installedModelChecker());

// Whether a per-user model may be used: its files as they were installed (the sizes and
// checksums recorded then, verifyModelChecksums), which is enough, since they passed the checker
// at install; a model without a record (installed by hand, or by an older nelo-dictate) must
// pass checkModelLoads, and its files are recorded then, as an install records them. The reason
// when it may not.
MaybeError verifyPerUserModel(const InstalledModel& model,
                              const std::filesystem::path& checker = installedModelChecker());

}  // namespace nelo
