/*
 * Produces the two figures by which models are compared on held-back speech: word errors, by
 * replaying the recordings and comparing texts, and likelihood per frame, read out of a bw log.
 */
#include "client/enrolment/held_back_check.h"

#include <sstream>

#include "client/enrolment/word_errors.h"

namespace nelo::client {

namespace fs = std::filesystem;

std::optional<double> frameLikelihood(const std::string& bwLog) {
  // The last such line in the log is the one used. For "overall> stats 5000 (-12) -3.5 -17500" the
  // four strings take everything up to "(-12)" and perFrame becomes -3.5. Without a closing
  // newline, substr simply stops at the end of the log.
  const auto at = bwLog.rfind("overall> stats ");
  if (at == std::string::npos) return std::nullopt;
  std::istringstream line(bwLog.substr(at, bwLog.find('\n', at) - at));
  std::string overall, stats, frames, skipped;
  double perFrame = 0;
  if (!(line >> overall >> stats >> frames >> skipped >> perFrame)) return std::nullopt;
  return perFrame;
}

std::variant<size_t, std::string> heldBackErrors(const AdaptationTools& tools,
                                                 const ReplayModel& model,
                                                 const std::vector<Recording>& held,
                                                 const fs::path& workPrefix,
                                                 const std::function<bool()>& abandoned) {
  std::vector<fs::path> audio;
  for (const auto& recording : held) audio.push_back(recording.audio);
  const auto heard = replayDictations(tools, model, audio, workPrefix, abandoned);
  if (const auto* error = std::get_if<std::string>(&heard)) return *error;
  size_t errors = 0;
  for (size_t i = 0; i < held.size(); ++i) {
    // replayDictations fails unless it has one text per recording, so index i exists in both
    // lists.
    errors += wordErrors(held[i].text, std::get<std::vector<std::string>>(heard)[i]);
  }
  return errors;
}

}  // namespace nelo::client
