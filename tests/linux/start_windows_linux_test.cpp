// "stop" and "cancel" landing inside start's steps on the Linux platform, both sessions in the
// test's own process over PocketSphinx and the test server's microphone: a HeldPlatform holds
// start inside each step (the analyzer's or the task's start, preparing and starting the
// PulseAudio capture) while the command comes, and journals what the platform was asked.
#include <gtest/gtest.h>

#include <cstdlib>

#include "model_fixtures.h"
#include "pulse_fixture.h"
#include "session/held_platform.h"
#include "session/start_windows.h"

namespace nelo::test {
namespace {

// The Linux platform as the engine builds it; the held platform around it keeps the journal.
class LinuxMachine : public SessionMachine {
 public:
  Platform& platform() override { return *platform_; }
  std::vector<Json> journal() const override { return {}; }
  bool awaitCall(const std::string&, std::chrono::milliseconds) const override { return false; }

 private:
  const std::unique_ptr<Platform> platform_ = makePlatform();
};

class LinuxStartWindows : public PulseServerTest, public testing::WithParamInterface<StartWindow> {
 protected:
  void SetUp() override {
    PulseServerTest::SetUp();
    // What a dictation keeps for the user (the measured mean) goes into the test's own folders;
    // set before the platform's threads exist, as setenv requires.
    ::setenv("XDG_DATA_HOME", (folders_.path() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folders_.path() / "cache").c_str(), 1);
  }

  void endInside(const std::string& command) {
    auto machine = std::make_shared<HeldMachine>(std::make_shared<LinuxMachine>());
    machine->held().pauseIn(GetParam().call, kWindowPause);
    SessionRun run(GetParam().backend, machine, kWaitForever);
    expectCommandInsideWindow(run, GetParam(), command);
  }

  TempDir folders_;
};

TEST_P(LinuxStartWindows, AStopInsideEndsWithAFinal) {
  endInside("stop");
}

TEST_P(LinuxStartWindows, ACancelInsideEndsAtOnce) {
  endInside("cancel");
}

INSTANTIATE_TEST_SUITE_P(Linux, LinuxStartWindows, testing::ValuesIn(startWindows()),
                         [](const auto& window) { return std::string(window.param.name); });

}  // namespace
}  // namespace nelo::test
