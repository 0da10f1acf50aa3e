#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace nelo::client {

// Runs the engine's probe and writes its input devices to `output`, one a line, the default
// marked with "*": "* VMIC  Virtual microphone". Returns the exit status: 0 with the list
// (even an empty one), 1 when the engine gave no report.
int listDevices(const std::string& enginePath, int output);

// The lines for a probe's "availability" report.
std::string deviceLines(const nlohmann::json& availability);

}  // namespace nelo::client
