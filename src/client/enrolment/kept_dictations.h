#pragma once

#include <filesystem>
#include <vector>

#include "client/enrolment/adaptation.h"

namespace nelo::client {

// The utterances the engine kept in `folder` (a WAV file and a text file of the words it heard
// for each), oldest first, as recordings to adapt the model to. Left out: half-written pairs,
// utterances without words, and those with a word the dictionary lacks (a contextual phrase can
// bring one in), which the training tools cannot align.
std::vector<Recording> keptRecordings(const std::filesystem::path& folder,
                                      const std::filesystem::path& dictionary);

}  // namespace nelo::client
