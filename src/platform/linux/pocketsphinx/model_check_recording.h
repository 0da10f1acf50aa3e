#pragma once

#include <string_view>

namespace nelo {

// A short English recording that the model checker decodes with a per-user model and with the
// general one: a damaged model hears something else. data/en/model-check.wav, 3.5 s, made with
// `flite -voice rms -t "please call stella and ask her to bring these things"` (Debian's
// general model hears "please call still in and ask her to bring these things"). Compiled into
// the checker, which then needs no file of its own to run.
std::string_view modelCheckRecording();
// The language the recording is in: other languages' models are only loaded.
inline constexpr std::string_view kModelCheckLanguage = "en";

}  // namespace nelo
