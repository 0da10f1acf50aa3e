// The machine failing under a running dictation, on PulseAudio and on PipeWire: the audio server
// dies (and may come back), the microphone is pulled out. None has an event of its own: the
// engine writes nothing, recognition keeps what it heard, and the host's "stop" still gets a
// "final" with every word. A dictation does not reconnect to a restarted server; the next one, a
// new process, finds it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "heard_as_said.h"
#include "model_fixtures.h"
#include "own_microphone.h"
#include "private_pipewire_server.h"
#include "pulse_fixture.h"
#include "recordings.h"
#include "support/event_lines.h"
#include "support/host_process.h"

namespace nelo::test {
namespace {

// A dictation on `microphone` of `server`: "start", the recording while listening, then
// `strike` (the fault) once the engine has heard all of it, then "stop", whose "final" must hold
// every word heard. The server's address is a copy: the fault may take the server object away.
void expectStopDeliversWhatWasHeard(const std::string server, OwnMicrophone& microphone,
                                    const std::function<void()>& strike) {
  TempDir data;
  HostProcess engine(NELO_SPEECH_EXECUTABLE,
                     {.args = {"--device", microphone.uid()},
                      .env = {{"PULSE_SERVER", server},
                              {"XDG_DATA_HOME", (data.path() / "data").string()},
                              {"XDG_CACHE_HOME", (data.path() / "cache").string()}}});
  engine.writeLine(R"({"cmd":"start"})");
  ASSERT_TRUE(engine.readUntil(isEvent("state", "listening"), 20s));
  microphone.play("goforward.raw");
  // A partial with as many words as were said, one perhaps misheard: the engine has heard the
  // recording to its end, so the fault takes nothing that is still on its way.
  std::vector<Json> events;
  std::string heard;
  engine.readUntil(
      [&](const Json& event) {
        if (!isEvent("partial")(event)) return false;
        heard = event.value("text", "");
        return wordsOf(heard).size() >= wordsOf(kGoForwardText).size() &&
               heardAsSaid(kGoForwardText, heard, 1);
      },
      20s, &events);
  EXPECT_TRUE(heardAsSaid(kGoForwardText, heard, 1)) << "before the fault";
  strike();
  // "stop" once the engine has met the fault: its capture ends, and with it the level events
  // that come ten times a second while it runs. (Should the server move the stream to another
  // source instead, they would go on; the stop comes after a few seconds all the same.)
  for (const auto struck = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - struck < 3s;) {
    const auto event = engine.readEvent(300ms);
    if (!event) break;
    events.push_back(*event);
  }
  engine.writeLine(R"({"cmd":"stop"})");
  const auto final = engine.readUntil(isEvent("final"), 20s, &events);
  ASSERT_TRUE(final);
  EXPECT_EQ(engine.waitForExit(), 0);
  for (const auto& line : describeAll(events)) {
    EXPECT_FALSE(line.starts_with("error")) << line;
  }
  // Every word is there, one perhaps misheard (a loaded machine mishears this recording at
  // times): a lost ending would cost two.
  const std::string text = (*final)["text"];
  EXPECT_TRUE(heardAsSaid(kGoForwardText, text, 1));
}

// Staged on a pulseaudio daemon of the test's own.
enum class Fault { serverKilled, serverRestarted, microphoneUnplugged };

class PulseAudioOnlyFaultTest : public testing::TestWithParam<Fault> {};

TEST_P(PulseAudioOnlyFaultTest, StopStillDeliversWhatWasHeard) {
  auto pulse = std::make_unique<PrivatePulseServer>();
  auto microphone = std::make_unique<OwnMicrophone>(pulse->server());
  expectStopDeliversWhatWasHeard(pulse->server(), *microphone, [&] {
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
  });

  if (GetParam() == Fault::serverRestarted) {
    HostProcess next(NELO_SPEECH_EXECUTABLE,
                     {.args = {"--probe"}, .env = {{"PULSE_SERVER", pulse->server()}}});
    const auto report = next.readUntil(isEvent("availability"), 20s);
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["mic"], "granted");
    EXPECT_EQ(next.waitForExit(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, PulseAudioOnlyFaultTest,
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

// The same on a PipeWire server of the test's own: its PulseAudio service dies (the engine's
// connection with it), the core under it dies, or the microphone goes.
enum class PipeWireFault { serviceKilled, coreKilled, microphoneUnplugged };

class PipeWireFaultTest : public testing::TestWithParam<PipeWireFault> {};

TEST_P(PipeWireFaultTest, StopStillDeliversWhatWasHeard) {
  PrivatePipeWireServer pipewire;
  ASSERT_FALSE(pipewire.server().empty());
  OwnMicrophone microphone(pipewire.server());
  expectStopDeliversWhatWasHeard(pipewire.server(), microphone, [&] {
    switch (GetParam()) {
      case PipeWireFault::serviceKilled:
        pipewire.kill("pipewire-pulse");
        break;
      case PipeWireFault::coreKilled:
        pipewire.kill("pipewire");
        break;
      case PipeWireFault::microphoneUnplugged:
        microphone.unplug();
        break;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Faults, PipeWireFaultTest,
                         testing::Values(PipeWireFault::serviceKilled, PipeWireFault::coreKilled,
                                         PipeWireFault::microphoneUnplugged),
                         [](const testing::TestParamInfo<PipeWireFault>& fault) {
                           switch (fault.param) {
                             case PipeWireFault::serviceKilled:
                               return "ServiceKilled";
                             case PipeWireFault::coreKilled:
                               return "CoreKilled";
                             case PipeWireFault::microphoneUnplugged:
                               break;
                           }
                           return "MicrophoneUnplugged";
                         });

}  // namespace
}  // namespace nelo::test
