// A buffer the engine hands over after "stop" (a tap call already under way when stop came, or
// one a platform makes late) is not part of the dictation: it reaches neither the host's meter
// nor the recogniser. The test holds the stop inside removeTap and calls the tap itself there.
#include <gtest/gtest.h>

#include <algorithm>

#include "session/held_platform.h"
#include "session/session_run.h"

namespace nelo::test {
namespace {

std::shared_ptr<const PcmBuffer> loudBuffer() {
  auto buffer = PcmBuffer::make({48000, 1, SampleFormat::float32}, 4800);
  std::fill_n(buffer->floatChannelData()[0], 4800, 0.5f);
  buffer->setFrameLength(4800);
  return buffer;
}

// The frames the recogniser was given, as the simulator's journal counts them.
uint64_t framesHeard(const std::vector<Json>& journal, Backend backend) {
  const std::string call = backend == Backend::analyzer ? "inputEnded" : "endAudio";
  uint64_t frames = 0;
  for (const auto& entry : journal) {
    if (entry.value("call", "") == call) frames += entry.value("frames", uint64_t{0});
  }
  return frames;
}

TEST(TapAfterStop, ReachesNeitherTheMeterNorTheRecogniser) {
  for (const Backend backend : {Backend::analyzer, Backend::legacy}) {
    SCOPED_TRACE(backend == Backend::analyzer ? "analyzer" : "legacy");
    // A microphone that delivers nothing of its own: every frame and level would be the test's.
    auto machine = std::make_shared<HeldMachine>(simulatedMachine(
        {{"audio", {{"segments", Json::array()}, {"then", "end"}}},
         {"recognizer",
          {{"results", {{{"after", "endAudio"}, {"ms", 0}, {"text", ""}, {"final", true}}}}}}}));
    machine->held().holdRemoveTap();
    SessionRun run(backend, machine, kWaitForever);
    run.start();
    ASSERT_TRUE(run.outlet().waitFor(isEvent("state", "listening")));
    run.stop();
    // "finalizing" comes once the dictation is stopping; the stop then waits in removeTap.
    ASSERT_TRUE(run.outlet().waitFor(isEvent("state", "finalizing")));
    ASSERT_TRUE(run.awaitCall("removeTap"));
    machine->held().installedTap()(loudBuffer(), AudioTime{});
    machine->held().release();

    const Lines lines = run.ending();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "final ");
    EXPECT_EQ(levels(run.outlet().events()).size(), 0u) << "the meter heard the late buffer";
    EXPECT_EQ(framesHeard(machine->inner().journal(), backend), 0u)
        << "the recogniser heard the late buffer";
  }
}

}  // namespace
}  // namespace nelo::test
