#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace nelo {

// The argument that follows the first whole-argument match of `option`, scanning from element 0;
// none when the option is absent or is the last argument.
std::optional<std::string> operandOf(const std::vector<std::string>& args, std::string_view option);

// The process: sets the globals, starts the intake or the probe and parks the main thread for
// good. The process ends only through an exit call on another thread.
[[noreturn]] void runProcess(int argc, char** argv, Platform& platform);

}  // namespace nelo
