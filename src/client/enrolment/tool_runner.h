#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nelo::client {

// One run of an external tool: the program and its arguments, how long it may take, and the
// file that keeps what it writes on its standard output and error.
struct ToolRun {
  std::vector<std::string> command;  // command[0] is the program's path
  std::chrono::seconds timeLimit{60};
  std::filesystem::path log;
  // Asked before the tool starts and while it runs; once it answers true, the tool is not
  // started or is killed. It may be asked from several threads at once.
  std::function<bool()> abandoned = [] { return false; };
};

// Runs the tool to its end, or kills it once its time is up or the run is abandoned. None when
// it exited with status 0; otherwise what went wrong, naming the log, for the user to read.
std::optional<std::string> runTool(const ToolRun& run);

}  // namespace nelo::client
