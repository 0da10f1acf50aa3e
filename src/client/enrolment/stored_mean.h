#pragma once

#include <string>
#include <vector>

namespace nelo::client {

// The text of a feat.params file with its "-cmninit" line set to the mean (added when missing),
// so a decoder starts from it: the model's feat.params overrides the command line's.
std::string withInitialMean(const std::string& featParams, const std::vector<float>& mean);

}  // namespace nelo::client
