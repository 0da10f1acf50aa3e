#pragma once

#include <string>

namespace nelo::host {

// nelo-speech in the folder this executable runs from: they are installed, and built, side by
// side. Falls back to the folder of argv[0] when the running executable cannot be found.
std::string engineBesideUs(const char* argv0);

// nelo-speech for a program installed among the helper programs (libexec), as an input method
// is: beside it when that is where it runs from (the build tree), else among the programs of
// the same installation (../bin).
std::string installedEngine(const char* argv0);

}  // namespace nelo::host
