#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace nelo::client {

// Runs the engine's probe and writes its input devices to `output`, one a line, the default
// marked with "*": "* VMIC  Virtual microphone". Returns the exit status: 0 with the list
// (even an empty one), 1 when no audio server answers (said on standard error) or the engine
// gave no report.
int listDevices(const std::string& enginePath, int output);

// Whether an audio server answered the probe: the microphone's status is "undetermined" only
// when none did (a server that answers grants or refuses access).
bool audioServerAnswered(const nlohmann::json& availability);

// What to do when no audio server answers, and when one has no microphone: two lines each.
extern const char* const kNoAudioServer;
extern const char* const kNoMicrophone;

// The lines for a probe's "availability" report.
std::string deviceLines(const nlohmann::json& availability);

}  // namespace nelo::client
