#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nelo {

// The most contextual phrases a start takes, and the most bytes they hold together; the phrases
// after the first one past either bound are left out. Within the bounds the dearest list costs
// a dictation a few tens of milliseconds at "stop" and some 15 MB; the cost grows with the
// list's words (bench/pocketsphinx/phrase-cost-bench.py).
inline constexpr size_t kMostContextualPhrases = 10000;
inline constexpr size_t kMostContextualBytes = 256 * 1024;

struct Command {
  enum class Kind { start, stop, cancel };
  Kind kind;
  std::vector<std::string> contextual;  // for start: the phrases to favour
  size_t ignoredContextual = 0;         // the phrases past the bounds, left out of contextual
};

// Containers nested deeper than this make a line a parse error. Commands need two levels; the
// bound keeps the cost of any line to one pass and the few strings a command keeps.
inline constexpr size_t kDeepestNesting = 512;

// The command a line holds, or none for anything that is not exactly one JSON object (nothing
// after it but white space, no NUL byte anywhere) whose "cmd" is exactly "start", "stop" or
// "cancel". "contextualStrings" counts only as an array of strings, and only up to the bounds
// above. A key given twice counts with its last value.
std::optional<Command> parseCommand(std::string_view line);

}  // namespace nelo
