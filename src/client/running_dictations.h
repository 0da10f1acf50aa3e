#pragma once

#include <filesystem>
#include <optional>

namespace nelo::client {

// The folder in which the dictations this user's nelo-dictate runs are listed, for
// nelo-dictate --stop: $XDG_RUNTIME_DIR/nelo-speech/dictating, or, without a runtime folder,
// /tmp/nelo-speech-<uid>/dictating, which must then be ours alone. Made private (0700) as
// needed; none when it cannot be made safely.
std::optional<std::filesystem::path> runningDictationsFolder();

// This process, listed as running a dictation while the object lives: a file named by the
// process id that holds its start time, so that a later process with the same id is never taken
// for it.
class RunningDictation {
 public:
  RunningDictation();
  ~RunningDictation();
  RunningDictation(const RunningDictation&) = delete;
  RunningDictation& operator=(const RunningDictation&) = delete;

 private:
  std::optional<std::filesystem::path> entry_;
};

// Sends SIGUSR1 (stop and keep the text) to every listed dictation of this user that still
// runs, and forgets those that do not. How many were told.
int stopRunningDictations();

}  // namespace nelo::client
