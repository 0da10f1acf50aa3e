#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"

namespace nelo::test {

// One dictation of 16 kHz samples straight through a recogniser interface, with no audio server:
// the final text (utterances joined as the interface joins them), or "error: " and the message.
// A dictation that hangs fails the test and gives nothing. The phrases go in as context.
std::string transcribeSamples(const std::vector<int16_t>& samples,
                              std::vector<std::string> phrases = {},
                              const AnalyzerSettings& settings = {});
std::string recogniseSamples(const std::vector<int16_t>& samples,
                             std::vector<std::string> phrases = {},
                             const AnalyzerSettings& settings = {});

}  // namespace nelo::test
