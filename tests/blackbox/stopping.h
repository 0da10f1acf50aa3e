#pragma once

#include <chrono>

#include <gtest/gtest.h>

#include "support/event_lines.h"
#include "support/host_process.h"

namespace nelo::test {

// How a stopped dictation ended: its lines from "finalizing" on and how long after the "stop"
// the output ended.
struct Ending {
  Lines lines;
  std::chrono::steady_clock::duration waited{};
};

// Sends "stop" (and closes standard input right after it, as many hosts do, when asked), then
// reads to the end of output and checks the exit status.
inline Ending stopAndReadEnding(HostProcess& host, bool closeInput) {
  const auto stoppedAt = std::chrono::steady_clock::now();
  host.writeLine(R"({"cmd":"stop"})");
  if (closeInput) host.closeInput();
  Ending ending;
  if (!host.readUntil(isEvent("state", "finalizing"))) {
    ADD_FAILURE() << "no finalizing";
    return ending;
  }
  ending.lines = {"state finalizing"};
  for (const auto& line : describeAll(host.readAll())) ending.lines.push_back(line);
  ending.waited = std::chrono::steady_clock::now() - stoppedAt;
  EXPECT_EQ(host.waitForExit(), 0);
  return ending;
}

// The stop waits out its 5-second bound only when nothing could end the wait earlier.
inline void expectWaitedFullBound(const Ending& ending, bool fullBound, const char* what) {
  if (fullBound) {
    EXPECT_GE(ending.waited, 4500ms) << what;
  } else {
    EXPECT_LT(ending.waited, 4000ms) << what << ": the stop sat out its time limit";
  }
}

}  // namespace nelo::test
