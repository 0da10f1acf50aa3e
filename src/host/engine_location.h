#pragma once

#include <string>

namespace nelo::host {

// nelo-speech in the folder this executable runs from: they are installed, and built, side by
// side. Falls back to the folder of argv[0] when the running executable cannot be found.
std::string engineBesideUs(const char* argv0);

}  // namespace nelo::host
