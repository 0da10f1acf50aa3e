#pragma once

#include <string_view>

namespace nelo {

// A short English recording (data/en/model-check.wav, made with flite) that the model checker
// decodes with a per-user model and with the general one: a damaged model hears something else.
// Compiled into the checker, which then needs no file of its own to run.
std::string_view modelCheckRecording();
// The language the recording is in: other languages' models are only loaded.
inline constexpr std::string_view kModelCheckLanguage = "en";

}  // namespace nelo
