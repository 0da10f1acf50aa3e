// "stop" and "cancel" at every moment of a start, on the product over a virtual microphone that
// hears speech the whole time, on both sessions: a host that releases its push-to-talk key at
// once must get the same clean ending as one that waits for "listening".
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <sstream>
#include <thread>

#include "model_fixtures.h"
#include "own_microphone.h"
#include "pulse_fixture.h"
#include "recordings.h"
#include "support/event_lines.h"
#include "support/host_process.h"

namespace nelo::test {
namespace {

struct TimedSession {
  std::string name;
  std::string executable;
};

void PrintTo(const TimedSession& session, std::ostream* out) {
  *out << session.name;
}

// When the ending command goes out: this long after "start", or (none) once "listening" came.
struct Moment {
  std::optional<std::chrono::milliseconds> afterStart;
  std::string name() const {
    return afterStart ? std::to_string(afterStart->count()) + " ms after start" : "at listening";
  }
};

const std::vector<Moment> kMoments = {{0ms},  {1ms},   {3ms},   {10ms},
                                      {30ms}, {100ms}, {300ms}, {std::nullopt}};
// Each moment is tried twice, as a start's steps take a little longer or shorter each time; the
// steps a command can land inside are each held open on purpose by LinuxStartWindows, so this
// table only has to show that every moment ends cleanly. Under a sanitizer every engine spends
// seconds of processor loading its language model (its reads are instrumented), and the test
// command's plain stage repeats the whole table on both servers anyway: once each there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kRepeats = 1;
#else
constexpr int kRepeats = 2;
#endif

class CommandTiming : public PulseServerTest, public testing::WithParamInterface<TimedSession> {
 protected:
  void SetUp() override {
    PulseServerTest::SetUp();
    if (HasFatalFailure()) return;
    microphone_ = std::make_unique<OwnMicrophone>(server());
    source_ = std::to_string(sourceIndex(microphone_->uid()));
    speaking_ = std::thread([this] {
      while (!quiet_) microphone_->play(kGoForward.file);
    });
  }

  void TearDown() override {
    quiet_ = true;
    if (speaking_.joinable()) speaking_.join();
  }

  // Recording streams of the server on this test's microphone.
  size_t recordingStreams() const {
    std::istringstream lines(pactl("list short source-outputs"));
    size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string index, onSource;
      fields >> index >> onSource;
      if (onSource == source_) ++count;
    }
    return count;
  }

  void endAt(const Moment& moment, const std::string& command) {
    HostProcess host(GetParam().executable,
                     {.args = {"--device", microphone_->uid()},
                      .env = {{"PULSE_SERVER", server()},
                              {"XDG_DATA_HOME", (data_.path() / "data").string()},
                              {"XDG_CACHE_HOME", (data_.path() / "cache").string()}}});
    ASSERT_TRUE(host.readUntil(isEvent("ready")));
    std::vector<Json> events;
    host.writeLine(R"({"cmd":"start"})");
    if (moment.afterStart) {
      if (*moment.afterStart > 0ms) std::this_thread::sleep_for(*moment.afterStart);
    } else {
      const auto listening = host.readUntil(isEvent("state", "listening"), 10s, &events);
      ASSERT_TRUE(listening);
      events.push_back(*listening);
    }
    host.writeLine(R"({"cmd":")" + command + R"("})");

    const bool stopping = command == "stop";
    const auto ending =
        host.readUntil(isEvent("state", stopping ? "finalizing" : "cancelled"), 10s, &events);
    ASSERT_TRUE(ending) << "no ending state";
    events.push_back(*ending);

    for (auto& event : host.readAll()) events.push_back(std::move(event));
    EXPECT_EQ(host.waitForExit(), 0);
    // No recording outlives the dictation, whatever start was doing when the command came. The
    // server drops a stream in its own time (a loaded PipeWire took over 100 ms to list one as
    // gone), so this waits for it.
    EXPECT_TRUE(eventually([this] { return recordingStreams() == 0; }))
        << "still recording after " << describe(*ending);

    const Lines lines = describeAll(events);
    for (const auto& line : lines) EXPECT_FALSE(line.starts_with("error")) << line;
    ASSERT_FALSE(events.empty());
    if (!stopping) {
      EXPECT_EQ(lines.back(), "state cancelled");
      return;
    }
    // Only "final" ends it: no level (nor anything else) after it.
    EXPECT_EQ(events.back().value("type", ""), "final") << events.back().dump();
    std::string lastPartial;
    for (const auto& event : events) {
      if (event.value("type", "") == "partial") lastPartial = event.value("text", "");
    }
    EXPECT_EQ(events.back().value("text", ""), lastPartial);
  }

  TempDir data_;
  std::unique_ptr<OwnMicrophone> microphone_;
  std::string source_;  // the server's index of its capture source
  std::atomic<bool> quiet_{false};
  std::thread speaking_;
};

TEST_P(CommandTiming, StopAndCancelEndCleanlyAtEveryMoment) {
  for (const std::string command : {"stop", "cancel"}) {
    for (const auto& moment : kMoments) {
      for (int run = 0; run < kRepeats; ++run) {
        SCOPED_TRACE(command + " " + moment.name() + ", run " + std::to_string(run + 1));
        endAt(moment, command);
      }
    }
  }
}

std::string timedSessionName(const testing::TestParamInfo<TimedSession>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Sessions, CommandTiming,
                         testing::Values(TimedSession{"Analyzer", NELO_SPEECH_EXECUTABLE},
                                         TimedSession{"Legacy",
                                                      NELO_SPEECH_OLDER_SYSTEM_EXECUTABLE}),
                         timedSessionName);

}  // namespace
}  // namespace nelo::test
