#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace nelo::client {

// The mean of every frame's cepstrum over the feature files (sphinx_fe's "mfc": a 32-bit count
// of values, then the values as 32-bit floats, in either byte order), each frame `width`
// coefficients wide. This is the speaker's cepstral mean, which the decoder starts from.
std::variant<std::vector<float>, std::string> cepstralMean(
    const std::vector<std::filesystem::path>& files, size_t width = 13);

// The text of a feat.params file with its "-cmninit" line set to the mean (added when missing),
// so a decoder starts from it: the model's feat.params overrides the command line's.
std::string withInitialMean(const std::string& featParams, const std::vector<float>& mean);

}  // namespace nelo::client
