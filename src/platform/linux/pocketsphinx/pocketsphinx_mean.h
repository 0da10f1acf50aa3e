#pragma once

#include <vector>

#include "platform/linux/pocketsphinx/model_catalogue.h"

namespace nelo {

// The cepstral mean to start a dictation from when the model is Debian's en-US one: measured
// on recordings, it lies closer to real speech than the model's own starting value, which
// PocketSphinx otherwise only corrects at the end of the first utterance. Empty for any other
// model.
std::vector<float> shippedCepstralMean(const InstalledModel& model);

}  // namespace nelo
