#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "client/enrolment/adaptation_tools.h"

namespace nelo::client {

// Feature files to decode, by utterance id, with what was said in each.
struct HeldBackSet {
  std::filesystem::path featureDirectory;  // <id>.mfc
  std::filesystem::path controlFile;       // one id a line
  std::map<std::string, std::string> said;
};

// Decodes the set with the acoustic model in one decoder, its cepstral mean starting from the
// model's and carried from one utterance to the next as in a live dictation, and counts the word
// errors. A missing hypothesis counts every word of its utterance. What went wrong otherwise,
// also once `abandoned` answers true (the decoder is then killed).
std::variant<size_t, std::string> heldBackErrors(
    const AdaptationTools& tools, const std::filesystem::path& acousticModel,
    const std::filesystem::path& dictionary, const std::filesystem::path& languageModel,
    const HeldBackSet& set, const std::filesystem::path& workPrefix,
    const std::function<bool()>& abandoned = [] { return false; });

// How closely a model fits the speech bw aligned with its transcripts: the mean log-likelihood
// per frame over every utterance, from bw's log ("overall> stats FRAMES (-SKIPPED) PER-FRAME
// TOTAL"), if the log reports it.
std::optional<double> frameLikelihood(const std::string& bwLog);

// The hypotheses of pocketsphinx_batch's -hyp file ("words (id score)" a line), by id.
std::map<std::string, std::string> readHypotheses(const std::string& text);

}  // namespace nelo::client
