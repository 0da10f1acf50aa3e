// The machine failing under a running dictation: the audio server dies (and may come back), the
// microphone is pulled out. None has an event of its own: the engine writes nothing, recognition
// keeps what it heard, and the host's "stop" still gets a "final" with every word. A dictation
// does not reconnect to a restarted server; the next one, a new process, finds it.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "model_fixtures.h"
#include "own_microphone.h"
#include "pulse_fixture.h"
#include "support/event_lines.h"
#include "support/host_process.h"

namespace nelo::test {
namespace {

enum class Fault { serverKilled, serverRestarted, microphoneUnplugged };

class FaultTest : public testing::TestWithParam<Fault> {};

TEST_P(FaultTest, StopStillDeliversWhatWasHeard) {
  auto pulse = std::make_unique<PrivatePulseServer>();
  auto microphone = std::make_unique<OwnMicrophone>(pulse->server());
  TempDir data;
  HostProcess engine(NELO_SPEECH_EXECUTABLE,
                     {.args = {"--device", microphone->uid()},
                      .env = {{"PULSE_SERVER", pulse->server()},
                              {"XDG_DATA_HOME", (data.path() / "data").string()},
                              {"XDG_CACHE_HOME", (data.path() / "cache").string()}}});
  engine.writeLine(R"({"cmd":"start"})");
  ASSERT_TRUE(engine.readUntil(isEvent("state", "listening"), 20s));
  microphone->play("goforward.raw");
  std::this_thread::sleep_for(500ms);

  switch (GetParam()) {
    case Fault::serverKilled:
      pulse.reset();  // the microphone's modules die with it
      break;
    case Fault::serverRestarted:
      pulse->restart();
      break;
    case Fault::microphoneUnplugged:
      microphone->unplug();
      break;
  }
  std::this_thread::sleep_for(500ms);

  engine.writeLine(R"({"cmd":"stop"})");
  std::vector<Json> events;
  const auto final = engine.readUntil(isEvent("final"), 20s, &events);
  ASSERT_TRUE(final);
  EXPECT_EQ(engine.waitForExit(), 0);
  for (const auto& line : describeAll(events)) {
    EXPECT_FALSE(line.starts_with("error")) << line;
  }
  const std::string text = (*final)["text"];
  for (const char* word : {"Go", "forward", "meters"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word << " lost from: " << text;
  }

  if (GetParam() == Fault::serverRestarted) {
    HostProcess next(NELO_SPEECH_EXECUTABLE,
                     {.args = {"--probe"}, .env = {{"PULSE_SERVER", pulse->server()}}});
    const auto report = next.readUntil(isEvent("availability"), 20s);
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["mic"], "granted");
    EXPECT_EQ(next.waitForExit(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest,
                         testing::Values(Fault::serverKilled, Fault::serverRestarted,
                                         Fault::microphoneUnplugged),
                         [](const testing::TestParamInfo<Fault>& fault) {
                           switch (fault.param) {
                             case Fault::serverKilled:
                               return "ServerKilled";
                             case Fault::serverRestarted:
                               return "ServerRestarted";
                             case Fault::microphoneUnplugged:
                               break;
                           }
                           return "MicrophoneUnplugged";
                         });

}  // namespace
}  // namespace nelo::test
