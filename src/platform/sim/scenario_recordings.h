#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/sim/scenario.h"

namespace nelo::sim {

// Points every recording of the scenario (a segment's "file", in "audio" and in each device's own
// "audio") at its place on disk: a relative path is taken from `folder`, the scenario's own
// folder, so that a scenario and its recordings can move together. Returns the first recording
// that cannot be played (missing, unreadable, or not audio libsndfile reads), or none; the
// microphone would otherwise stay silent where the scenario promised speech.
std::optional<std::string> resolveRecordings(Json& document, const std::filesystem::path& folder);

}  // namespace nelo::sim
