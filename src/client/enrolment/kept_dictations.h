#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "client/enrolment/adaptation.h"

namespace nelo::client {

// The utterances the engine kept in `folder` (keptUtterances: a WAV file and a text file of the
// words it heard for each), oldest first, as recordings to adapt the model to. Left out:
// utterances without words, and those with a word the dictionary lacks (a contextual phrase can
// bring one in), which the training tools cannot align; and, named, recordings that are not the
// engine's 16 kHz mono audio of at least a tenth of a second (damaged on disk): one of those
// would fail the training tools for all the others.
struct KeptRecordings {
  std::vector<Recording> usable;
  std::vector<std::string> damaged;  // "<file>: <what is wrong>"
};
KeptRecordings keptRecordings(const std::filesystem::path& folder,
                              const std::filesystem::path& dictionary);

}  // namespace nelo::client
