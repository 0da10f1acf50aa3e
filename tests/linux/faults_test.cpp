// The machine failing under a running dictation: the audio server dies, the microphone is
// pulled out. Neither has an event of its own: the engine writes nothing, recognition keeps what
// it heard, and the host's "stop" still gets a "final" with every word.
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

enum class Fault { serverKilled, microphoneUnplugged };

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

  if (GetParam() == Fault::serverKilled) {
    microphone.reset();
    pulse.reset();
  } else {
    microphone->unplug();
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
  for (const char* word : {"go", "forward", "meters"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word << " lost from: " << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest,
                         testing::Values(Fault::serverKilled, Fault::microphoneUnplugged),
                         [](const testing::TestParamInfo<Fault>& fault) {
                           return fault.param == Fault::serverKilled ? "ServerKilled"
                                                                     : "MicrophoneUnplugged";
                         });

}  // namespace
}  // namespace nelo::test
