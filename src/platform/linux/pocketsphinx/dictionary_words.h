#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>

namespace nelo {

// Those of `wanted` that the pronunciation dictionary file holds, compared exactly, as the
// decoder's dictionary compares words. Reads the file in fixed-size blocks and looks only at each
// line's first field, so a damaged file costs no more memory than a sound one.
std::unordered_set<std::string> wordsInDictionary(const std::filesystem::path& dictionary,
                                                  const std::unordered_set<std::string>& wanted);

}  // namespace nelo
