#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace nelo {

// The dictations the engine keeps for a language (languageFolder(keptDictationsFolder(), tag)),
// while that folder exists, so that the model can be adapted to the user's voice: each utterance
// as a 16 kHz WAV file and, beside it, a text file of the words the engine heard in it, both
// named by the moment they were kept so that name order is age order.
struct KeptUtterance {
  std::filesystem::path audio;  // <stem>.wav
  std::filesystem::path words;  // <stem>.txt
};

// The complete utterances in the folder, oldest first. The words are written last, so a text
// file names a complete pair; one without its audio, and hidden files, are left out.
std::vector<KeptUtterance> keptUtterances(const std::filesystem::path& folder);

// Keeps one utterance: the audio, then the words, each a private file written in one rename.
// The folder is made private (0700) first, or tightened if an older version left it open.
MaybeError keepUtterance(const std::filesystem::path& folder, const std::string& stem,
                         std::string_view wavBytes, std::string_view words);

// Removes the oldest utterances beyond `most`, the words first so that no half pair is listed.
void forgetOldestUtterances(const std::filesystem::path& folder, size_t most);

}  // namespace nelo
