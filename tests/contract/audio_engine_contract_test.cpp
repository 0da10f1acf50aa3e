// The audio engine, its input node and its tap, in every order the sessions can call them: a
// stop or cancel may come while a start is at any step, so each call may meet any state.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contract/audio_engine_contract.h"
#include "contract/tap_recorder.h"

namespace nelo::test {
namespace {

// Drives engines made by the backend under test through their calls in many orders, and judges
// them by what reaches the taps. Each test asks GetParam() for new rigs and installs a
// TapRecorder's block or a lambda as the tap. Where a test must show silence, CaptureClock
// measures the wait in captured frames. Taps write into locals of the test, so removeTap and stop
// have to come before those locals go. expectCaptures closes the tests that leave an engine in an
// arbitrary state, by running one more full capture on it.
constexpr uint32_t kTapFrames = 4096;

// Polls until `condition` holds; false when it never does (the bound only catches a hang).
bool eventuallyTrue(const std::function<bool()>& condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A second engine on the same microphone, capturing all along: it tells that time has passed
// and audio flowed, where a test must show that a tap was not called.
class CaptureClock {
 public:
  explicit CaptureClock(const AudioEngineBackend& backend) : rig_(backend.withMicrophone()) {
    auto& node = rig_.engine->inputNode();
    node.installTap(0, kTapFrames, node.outputFormat(0), recorder_.block());
    // EXPECT, because gtest's ASSERT macros return from the function, which a constructor does not
    // allow. start gives an error or nothing, so false means success.
    EXPECT_FALSE(rig_.engine->start());
  }
  // The tap has to end here: recorder_ is declared after rig_ and so is destroyed first, while the
  // tap's block still writes to it.
  ~CaptureClock() {
    rig_.engine->inputNode().removeTap(0);
    rig_.engine->stop();
  }

  // Waits until the microphone has delivered `buffers` more buffers' worth of frames.
  void waitBuffers(int buffers) {
    // The goal counts from the frames already recorded, so earlier capture does not shorten the
    // wait: 3 buffers mean 3 * 4096 = 12288 further frames.
    ASSERT_TRUE(recorder_.waitForFrames(recorder_.frames() + uint64_t(buffers) * kTapFrames));
  }

 private:
  AudioEngineRig rig_;
  TapRecorder recorder_;
};

// Installs a fresh tap, starts, and checks that the engine captures into it as it should.
void expectCaptures(AudioEngine& engine) {
  TapRecorder recorder;
  const AudioFormat format = engine.inputNode().outputFormat(0);
  ASSERT_GT(format.sampleRate, 0);
  // The engine may arrive with an older tap or already running; this tap takes the older one's
  // place, and the start below must succeed either way.
  engine.inputNode().installTap(0, kTapFrames, format, recorder.block());
  ASSERT_FALSE(engine.start());
  EXPECT_TRUE(recorder.waitForFrames(2 * kTapFrames));
  engine.inputNode().removeTap(0);
  engine.stop();
  EXPECT_EQ(recorder.overlappingCalls(), 0);
  // Read after removeTap and stop have returned, so no call is still adding buffers.
  for (const auto& buffer : recorder.buffers()) EXPECT_EQ(buffer->format(), format);
}

enum class Call { installTap, removeTap, start, stop };

// Each case runs its calls on a new engine. Apart from start's result, nothing is checked on the
// way: the proof is that expectCaptures still works afterwards. That call also completes some
// cases: "start after stop" ends its list with stop, and the start it means is the one in
// expectCaptures.
TEST_P(AudioEngineContract, OrdersWithNothingToUndoLeaveTheEngineWorking) {
  using enum Call;
  const struct {
    const char* what;
    std::vector<Call> calls;
  } cases[] = {
      {"removeTap with no tap", {removeTap}},
      {"removeTap twice", {installTap, removeTap, removeTap}},
      {"stop of an engine that never started", {stop}},
      {"stop twice", {installTap, start, stop, stop}},
      {"start after stop", {installTap, start, removeTap, stop}},
      {"start while running", {installTap, start, start}},
      {"installTap after stop", {installTap, start, removeTap, stop, installTap}},
      {"stop before removeTap", {installTap, start, stop, removeTap}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto rig = GetParam().withMicrophone();
    AudioEngine& engine = *rig.engine;
    TapRecorder earlier;
    for (const Call call : c.calls) {
      switch (call) {
        case installTap:
          engine.inputNode().installTap(0, kTapFrames, engine.inputNode().outputFormat(0),
                                        earlier.block());
          break;
        case removeTap:
          engine.inputNode().removeTap(0);
          break;
        case start:
          // Also holds for the second start of "start while running": starting a running engine is
          // no error.
          ASSERT_FALSE(engine.start());
          break;
        case stop:
          engine.stop();
          break;
      }
    }
    expectCaptures(engine);
  }
}

// Three taps must stay silent during the same wait: one on an engine never started, one whose
// engine was stopped, and one installed after that stop.
TEST_P(AudioEngineContract, ATapIsCalledOnlyWhileTheEngineRuns) {
  CaptureClock clock(GetParam());
  auto neverStarted = GetParam().withMicrophone();
  TapRecorder waiting;
  neverStarted.engine->inputNode().installTap(
      0, kTapFrames, neverStarted.engine->inputNode().outputFormat(0), waiting.block());

  auto stopped = GetParam().withMicrophone();
  AudioInputNode& node = stopped.engine->inputNode();
  TapRecorder before;
  node.installTap(0, kTapFrames, node.outputFormat(0), before.block());
  ASSERT_FALSE(stopped.engine->start());
  // Without a first frame the tap might never have worked, and an unchanged count after stop would
  // prove nothing.
  ASSERT_TRUE(before.waitForFrames(1));
  stopped.engine->stop();
  const uint64_t framesAtStop = before.frames();
  TapRecorder after;
  node.installTap(0, kTapFrames, node.outputFormat(0), after.block());

  // At 48000 Hz, 12288 frames are about 256 ms in which a wrong call could show up.
  clock.waitBuffers(3);
  EXPECT_EQ(waiting.calls(), 0u) << "a tap on an engine that never started was called";
  EXPECT_EQ(before.frames(), framesAtStop) << "called after stop returned";
  EXPECT_EQ(after.calls(), 0u) << "a tap installed after stop was called before a start";

  // The silent tap must now receive audio, which shows that it was installed all along and only
  // waited for a start.
  ASSERT_FALSE(stopped.engine->start());
  EXPECT_TRUE(after.waitForFrames(kTapFrames));
  node.removeTap(0);
  stopped.engine->stop();
}

TEST_P(AudioEngineContract, EndingCaptureWaitsOutACallAndNoneFollows) {
  for (const bool byStop : {false, true}) {
    SCOPED_TRACE(byStop ? "stop" : "removeTap");
    CaptureClock clock(GetParam());
    auto rig = GetParam().withMicrophone();
    AudioEngine& engine = *rig.engine;
    std::atomic<bool> inCall{false};
    std::atomic<bool> ended{false};
    std::atomic<int> overlapping{0};
    std::atomic<int> callsAfterEnd{0};
    std::atomic<int> calls{0};
    // Slower than the microphone delivers: buffers queue up behind a call in progress, and
    // the end meets one.
    engine.inputNode().installTap(0, kTapFrames, engine.inputNode().outputFormat(0),
                                  [&](std::shared_ptr<const PcmBuffer>, AudioTime) {
                                    // ended is set only once removeTap or stop has returned, so a
                                    // call that began earlier and was waited out is not counted.
                                    if (ended) ++callsAfterEnd;
                                    // exchange gives the previous value: true means that another
                                    // call has set the flag and not yet cleared it.
                                    if (inCall.exchange(true)) ++overlapping;
                                    ++calls;
                                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                                    inCall = false;
                                  });
    ASSERT_FALSE(engine.start());
    // Waits for a second or later call to be under way. It sleeps 150 ms, while 4096 frames at
    // 48000 Hz last about 85 ms, so more audio is due when the end comes.
    ASSERT_TRUE(eventuallyTrue([&] { return calls >= 2 && inCall; }));
    if (byStop) {
      engine.stop();
    } else {
      engine.inputNode().removeTap(0);
    }
    ended = true;
    EXPECT_FALSE(inCall) << "returned while a call was still running";
    clock.waitBuffers(3);
    EXPECT_EQ(callsAfterEnd, 0);
    EXPECT_EQ(overlapping, 0) << "two calls of one tap ran at once";
    // Both calls follow whichever one was tested, so one of them repeats; the lambda refers to
    // locals of this loop and must be gone before they are.
    engine.inputNode().removeTap(0);
    engine.stop();
  }
}

TEST_P(AudioEngineContract, ATapSeesOnlyBuffersInItsFormat) {
  const AudioFormat int16Mono16k{16000, 1, SampleFormat::int16};
  const struct {
    const char* what;
    std::optional<AudioFormat> format;  // none: the device's own
    uint32_t bufferSize;
    bool installedWhileRunning;  // in place of a tap in the device's format
  } cases[] = {
      {"the device's format", std::nullopt, kTapFrames, false},
      {"the engine's own buffer size", std::nullopt, 0, false},
      {"another format, converted", int16Mono16k, kTapFrames, false},
      {"another format, installed while capture runs", int16Mono16k, kTapFrames, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto rig = GetParam().withMicrophone();
    AudioEngine& engine = *rig.engine;
    // The device's format is known only from this rig's node, so the table leaves it open.
    const AudioFormat format = c.format.value_or(engine.inputNode().outputFormat(0));
    TapRecorder recorder;
    if (c.installedWhileRunning) {
      TapRecorder first;
      engine.inputNode().installTap(0, kTapFrames, engine.inputNode().outputFormat(0),
                                    first.block());
      ASSERT_FALSE(engine.start());
      ASSERT_TRUE(first.waitForFrames(1));
      // Replaces the running tap without a removeTap. The buffers that arrive during the switch
      // are recorded too, so one still in the device's format fails the check below.
      engine.inputNode().installTap(0, c.bufferSize, format, recorder.block());
      CaptureClock clock(GetParam());
      clock.waitBuffers(2);
      engine.stop();
    } else {
      engine.inputNode().installTap(0, c.bufferSize, format, recorder.block());
    }
    ASSERT_FALSE(engine.start());
    // A quarter of a second in the tap's own rate: 4000 frames at 16000 Hz, 12000 at 48000 Hz.
    EXPECT_TRUE(recorder.waitForFrames(uint64_t(format.sampleRate / 4)));
    engine.inputNode().removeTap(0);
    engine.stop();
    for (const auto& buffer : recorder.buffers()) {
      EXPECT_EQ(buffer->format(), format);
      EXPECT_GT(buffer->frameLength(), 0u);
    }
    EXPECT_EQ(recorder.misplacedTimestamps(), 0) << "time stamps do not follow on";
  }
}

TEST_P(AudioEngineContract, WithoutInputThereIsNoFormatAndStartSaysWhy) {
  {
    // The block ends this rig before the next one is made: with PulseAudio it holds the scope that
    // points engines at a server without a source.
    auto bare = GetParam().withoutInput();
    AudioEngine& engine = *bare.engine;
    EXPECT_EQ(engine.inputNode().outputFormat(0).sampleRate, 0);
    TapRecorder recorder;
    // The format is written out because the node has none to offer: its sample rate is 0.
    engine.inputNode().installTap(0, kTapFrames, {48000, 1, SampleFormat::float32},
                                  recorder.block());
    engine.prepare();
    const MaybeError error = engine.start();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription.empty());
    engine.inputNode().removeTap(0);
    engine.stop();
    EXPECT_EQ(recorder.calls(), 0u);
  }

  // A bus other than 0 has no input on any machine.
  auto rig = GetParam().withMicrophone();
  EXPECT_GT(rig.engine->inputNode().outputFormat(0).sampleRate, 0);
  EXPECT_EQ(rig.engine->inputNode().outputFormat(1).sampleRate, 0);
}

// Twenty rounds on each thread interleave freely, so start's result is ignored; what counts is the
// state once both threads are done.
TEST_P(AudioEngineContract, StartAndStopFromTwoTasksAtOnceLeaveItConsistent) {
  CaptureClock clock(GetParam());
  auto rig = GetParam().withMicrophone();
  AudioEngine& engine = *rig.engine;
  const AudioFormat format = engine.inputNode().outputFormat(0);
  TapRecorder recorder;
  std::thread starting([&] {
    for (int round = 0; round < 20; ++round) {
      engine.inputNode().installTap(0, kTapFrames, format, recorder.block());
      engine.prepare();
      (void)engine.start();
    }
  });
  std::thread stopping([&] {
    for (int round = 0; round < 20; ++round) {
      engine.inputNode().removeTap(0);
      engine.stop();
    }
  });
  starting.join();
  stopping.join();
  // The last round to finish may have been a start, so the engine is brought to a known end before
  // the calls are counted.
  engine.inputNode().removeTap(0);
  engine.stop();
  const uint64_t calls = recorder.calls();
  clock.waitBuffers(2);
  EXPECT_EQ(recorder.calls(), calls) << "called after removeTap and stop returned";
  EXPECT_EQ(recorder.overlappingCalls(), 0);
  expectCaptures(engine);
}

// removeTap() and stop() wait out a tap call in progress, so from inside the tap they would wait
// for themselves. Checked builds stop there at once, naming the call, instead of hanging.
TEST_P(AudioEngineContract, CallsThatWaitForTheTapStopTheProcessFromInsideIt) {
#ifdef NDEBUG
  GTEST_SKIP() << "only builds with checks catch this";
#endif
  // This style runs the child by executing the test program anew instead of only forking, which
  // matters in a process that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const std::string call : {"removeTap", "stop"}) {
    // Passes only if the child dies with a failing status and its error output matches the
    // message, so the exit with 0 after the sleep counts as a failure.
    EXPECT_DEATH(
        {
          auto rig = GetParam().withMicrophone();
          AudioEngine& engine = *rig.engine;
          AudioInputNode& node = engine.inputNode();
          node.installTap(0, kTapFrames, node.outputFormat(0),
                          [&](std::shared_ptr<const PcmBuffer>, AudioTime) {
                            if (call == "removeTap") {
                              node.removeTap(0);
                            } else {
                              engine.stop();
                            }
                          });
          (void)engine.start();
          // Only a missing check gets here: the tap hangs, and this ends the child unkilled.
          std::this_thread::sleep_for(std::chrono::seconds(20));
          std::_Exit(0);
        },
        call + " called from inside the tap");
  }
}

}  // namespace
}  // namespace nelo::test
