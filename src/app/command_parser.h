#pragma once

#include <cstddef>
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

// Containers nested deeper than this make a line a parse error. Commands need two levels; the
// bound keeps the cost of any line to one pass and the few strings a command keeps.
inline constexpr size_t kDeepestNesting = 512;

// The command a line holds, or none for anything that is not exactly one JSON object (nothing
// after it but white space, no NUL byte anywhere) whose "cmd" is exactly "start", "stop" or
// "cancel". "contextualStrings" counts only as an array of strings. A key given twice counts
// with its last value.
std::optional<Command> parseCommand(std::string_view line);

}  // namespace nelo
