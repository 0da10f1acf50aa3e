#pragma once

#include <string>

namespace nelo {

// Whether a per-user model heard the checker's recording too far from the general model's words
// to be trusted: `heard` is what the model heard, `general` what the general model heard.
bool hearsTooFarFromTheGeneralModel(const std::string& general, const std::string& heard);

}  // namespace nelo
