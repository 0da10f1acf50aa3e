// Speech played into the microphone after "stop" never reaches the final text, on the product
// over a virtual microphone, on both sessions: whether the stop comes while listening or on the
// heels of "start", while start is still setting up capture.
#include <gtest/gtest.h>

#include <thread>

#include "heard_as_said.h"
#include "model_fixtures.h"
#include "own_microphone.h"
#include "pulse_fixture.h"
#include "recordings.h"
#include "support/event_lines.h"
#include "support/host_process.h"

namespace nelo::test {
namespace {

struct StoppedSession {
  std::string name;
  std::string executable;
};

void PrintTo(const StoppedSession& session, std::ostream* out) {
  *out << session.name;
}

// Another speaker and other words than goforward.raw's.
const Recording kAfterStop = libriVox()[1];

class SpeechAfterStop : public PulseServerTest, public testing::WithParamInterface<StoppedSession> {
 protected:
  void SetUp() override {
    PulseServerTest::SetUp();
    if (HasFatalFailure()) return;
    microphone_ = std::make_unique<OwnMicrophone>(server());
  }

  std::unique_ptr<HostProcess> launch() {
    auto host = std::make_unique<HostProcess>(
        GetParam().executable,
        HostProcess::Options{.args = {"--device", microphone_->uid()},
                             .env = {{"PULSE_SERVER", server()},
                                     {"XDG_DATA_HOME", (data_.path() / "data").string()},
                                     {"XDG_CACHE_HOME", (data_.path() / "cache").string()}}});
    EXPECT_TRUE(host->readUntil(isEvent("ready")));
    return host;
  }

  // Sends "stop", plays the other recording from that moment on, and returns the final text.
  std::string stopWhileTheOtherSpeaks(HostProcess& host) {
    host.writeLine(R"({"cmd":"stop"})");
    std::thread speaking([this] { microphone_->play(kAfterStop.file); });
    const auto final = host.readUntil(isEvent("final"), 10s);
    EXPECT_EQ(host.waitForExit(), 0);
    speaking.join();
    EXPECT_TRUE(final) << "no final";
    return final ? final->value("text", "") : "";
  }

  TempDir data_;
  std::unique_ptr<OwnMicrophone> microphone_;
};

TEST_P(SpeechAfterStop, IsNotInTheFinalText) {
  {
    SCOPED_TRACE("stop while listening, after goforward.raw");
    auto host = launch();
    host->writeLine(R"({"cmd":"start"})");
    ASSERT_TRUE(host->readUntil(isEvent("state", "listening")));
    microphone_->play(kGoForward.file);
    std::this_thread::sleep_for(300ms);
    const std::string text = stopWhileTheOtherSpeaks(*host);
    EXPECT_TRUE(heardAsSaid(kGoForwardText, text, 1));
  }
  {
    SCOPED_TRACE("stop right after start, before anything was said");
    auto host = launch();
    host->writeLine(R"({"cmd":"start"})");
    EXPECT_EQ(stopWhileTheOtherSpeaks(*host), "");
  }
}

std::string stoppedSessionName(const testing::TestParamInfo<StoppedSession>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Sessions, SpeechAfterStop,
                         testing::Values(StoppedSession{"Analyzer", NELO_SPEECH_EXECUTABLE},
                                         StoppedSession{"Legacy",
                                                        NELO_SPEECH_OLDER_SYSTEM_EXECUTABLE}),
                         stoppedSessionName);

}  // namespace
}  // namespace nelo::test
