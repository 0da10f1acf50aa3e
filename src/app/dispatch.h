#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nelo {

struct Command {
  enum class Kind { start, stop, cancel };
  Kind kind;
  std::vector<std::string> contextual;  // for start: the phrases to favour
};

// The command a line holds, or none for anything that is not a JSON object whose "cmd" is
// exactly "start", "stop" or "cancel". "contextualStrings" counts only as an array of strings.
std::optional<Command> parseCommand(std::string_view line);

// Starts the session operation that the line names on a task of its own and returns without
// waiting for it; any other line, and a command that commandGate turns away, is ignored silently.
void dispatch(std::string_view line);

}  // namespace nelo
