#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "session/session_run.h"

namespace nelo::test {

// A step of start that a stop or a cancel can land inside: the call start is in meanwhile.
struct StartWindow {
  const char* name;
  Backend backend;
  std::string call;  // "analyzerStart", "recognitionTask", "prepare" or "start" (the engine's)
};

inline void PrintTo(const StartWindow& window, std::ostream* out) {
  *out << window.name;
}

// The windows of both sessions: the recogniser being made ready to hear, the engine being
// prepared and being started.
const std::vector<StartWindow>& startWindows();

// How long start stays inside a window: far longer than a command takes to land.
inline constexpr std::chrono::milliseconds kWindowPause{300};

// Starts, sends `command` ("stop" or "cancel") once start is inside the window, and checks what
// the platform was asked, in what order: the end of the audio goes to the recogniser once it
// runs and only after a stop, capture never begins when the recogniser was not yet running, and
// whatever capture start began it takes down again once it finds the dictation over. `heard`:
// the lines the host must hear (levels aside), when the platform's answers are known.
void expectCommandInsideWindow(SessionRun& run, const StartWindow& window,
                               const std::string& command,
                               const std::optional<Lines>& heard = std::nullopt);

}  // namespace nelo::test
