#pragma once

#include <string_view>

#include "app/command_parser.h"

namespace nelo {

// Starts the session operation that the line names on a task of its own and returns without
// waiting for it; any other line, and a command that commandGate turns away, is ignored silently.
void dispatch(std::string_view line);

}  // namespace nelo
