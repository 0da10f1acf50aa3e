#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/enrolment/adaptation.h"
#include "client/enrolment/replay.h"

namespace nelo::client {

// Decodes the recordings with the model exactly as a user's dictations in a row are decoded
// (replayDictations: one dictation each, the engine's decoder and settings, the cepstral mean
// starting where a first dictation with the model starts and carried over), and counts the word
// errors against what was said. What went wrong otherwise, also once `abandoned` answers true.
std::variant<size_t, std::string> heldBackErrors(
    const AdaptationTools& tools, const ReplayModel& model, const std::vector<Recording>& held,
    const std::filesystem::path& workPrefix,
    const std::function<bool()>& abandoned = [] { return false; });

// How closely a model fits the speech bw aligned with its transcripts: the mean log-likelihood
// per frame over every utterance, from bw's log ("overall> stats FRAMES (-SKIPPED) PER-FRAME
// TOTAL"), if the log reports it.
std::optional<double> frameLikelihood(const std::string& bwLog);

}  // namespace nelo::client
