#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "client/enrolment/adaptation_tools.h"

namespace nelo::client {

// A model as the engine's replay tool (nelo-speech-replay) decodes with it.
struct ReplayModel {
  std::filesystem::path acousticModel;
  std::filesystem::path dictionary;
  std::filesystem::path languageModel;
  std::string tag;  // the language, as the engine names it ("en-US")
  // A speaker's profile, which a dictation starts from its own stored mean; the installed model
  // starts where the engine starts a first dictation with it.
  bool perUser = true;
};

// What each recording gave when decoded as a dictation, one after the other as the engine
// decodes a user's dictations (its decoder and settings, the mean carried over), in their order;
// what went wrong otherwise, naming the log, also once `abandoned` answers true.
std::variant<std::vector<std::string>, std::string> replayDictations(
    const AdaptationTools& tools, const ReplayModel& model,
    const std::vector<std::filesystem::path>& recordings, const std::filesystem::path& workPrefix,
    const std::function<bool()>& abandoned = [] { return false; });

// The cepstral mean of the recordings' speech, their silence left out as the engine's voice
// activity detector leaves it out: where a dictation's running mean settles for this speaker.
// The reason when there is no speech or the tool failed.
std::variant<std::vector<float>, std::string> speechCepstralMean(
    const AdaptationTools& tools, const ReplayModel& model,
    const std::vector<std::filesystem::path>& recordings, const std::filesystem::path& workPrefix,
    const std::function<bool()>& abandoned = [] { return false; });

}  // namespace nelo::client
