// Capture through the PulseAudio engine from the virtual microphone of the test server.
#include <gtest/gtest.h>
#include <pulse/def.h>
#include <pulse/error.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "audio/input_devices.h"
#include "audio/level_meter.h"
#include "contract/tap_recorder.h"
#include "model_fixtures.h"
#include "platform/audio_properties.h"
#include "platform/linux/pulse/pulse_audio.h"
#include "pulse_fixture.h"
#include "recordings.h"
#include "speech_audio.h"

namespace nelo::test {
namespace {

constexpr uint32_t kBufferFrames = 4096;
const AudioFormat kVirtualMicrophone{48000, 2, SampleFormat::float32};

// What the server itself hands a client of the virtual microphone, recorded by parec in the
// microphone's format beside a capture under test. The server's own path can glitch (a loaded
// PipeWire was seen to repeat a few samples), and then this copy holds the same glitch: the
// capture must deliver exactly what it holds.
class ServerRecording {
 public:
  ServerRecording() {
    const std::string path = file_.string();
    const char* const arguments[] = {
        "parec",        "--raw",         "--format=float32le", "--rate=48000",
        "--channels=2", "--device=VMIC", "--latency-msec=50",  nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawnp(&pid_, "parec", &actions, nullptr,
                                     const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      ADD_FAILURE() << "could not start parec";
      return;
    }
    // Recording once the idle microphone's silence comes in, so before any sound.
    EXPECT_TRUE(eventually([&] {
      std::error_code none;
      return std::filesystem::file_size(file_, none) > 0 && !none;
    }));
  }
  ServerRecording(const ServerRecording&) = delete;
  ServerRecording& operator=(const ServerRecording&) = delete;
  ~ServerRecording() { end(); }

  // Ends the recording and returns its frames, interleaved.
  std::vector<float> samples() {
    end();
    std::ifstream in(file_, std::ios::binary);
    std::vector<float> samples(std::filesystem::file_size(file_) / sizeof(float));
    in.read(reinterpret_cast<char*>(samples.data()),
            std::streamsize(samples.size() * sizeof(float)));
    return samples;
  }

 private:
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGINT);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  TempDir dir_;
  std::filesystem::path file_ = dir_.path() / "recording.raw";
  pid_t pid_ = -1;
};

// The microphone's frames, interleaved.
std::vector<float> interleaved(const std::vector<std::shared_ptr<const PcmBuffer>>& buffers) {
  std::vector<float> samples;
  for (const auto& buffer : buffers) {
    for (uint32_t frame = 0; frame < buffer->frameLength(); ++frame) {
      for (uint32_t channel = 0; channel < kVirtualMicrophone.channelCount; ++channel) {
        samples.push_back(buffer->floatChannelData()[channel][frame]);
      }
    }
  }
  return samples;
}

// The first frame of the microphone's interleaved samples that is not digital silence, which the
// idle microphone gives.
size_t firstSound(const std::vector<float>& samples) {
  const size_t sample =
      std::ranges::find_if(samples, [](float s) { return s != 0; }) - samples.begin();
  return sample / kVirtualMicrophone.channelCount;
}

class PulseCaptureTest : public PulseServerTest {
 protected:
  // An engine on the server's default input with `tap` installed in the node's format, started.
  std::unique_ptr<AudioEngine> startCapture(TapBlock tap) {
    auto engine = makePulseAudioEngine();
    const AudioFormat format = engine->inputNode().outputFormat(0);
    EXPECT_EQ(format, kVirtualMicrophone);
    engine->inputNode().installTap(0, kBufferFrames, format, std::move(tap));
    engine->prepare();
    const MaybeError error = engine->start();
    EXPECT_FALSE(error) << error->localizedDescription;
    return engine;
  }

  // Plays the speech file into the sink that feeds the virtual microphone, to its end.
  void playSpeech() {
    const auto played = runCommand(
        "pacat --playback --raw --format=s16le --rate=16000 --channels=1 --device=FEED " +
        kTestData + "/" + kGoForward.file);
    EXPECT_EQ(played.status, 0) << "pacat failed";
  }
};

TEST_F(PulseCaptureTest, DeliversARecordingIntactWithLevelsAboveSilence) {
  StderrCapture stderrText;
  TapRecorder recorder;
  auto engine = startCapture(recorder.block());
  ASSERT_TRUE(recorder.waitForFrames(1));
  const uint64_t idleCalls = recorder.calls();

  ServerRecording server;
  playSpeech();
  // Half a second past the end, so that the whole recording has come through.
  ASSERT_TRUE(recorder.waitForFrames(recorder.frames() + 24000));
  engine->inputNode().removeTap(0);
  engine->stop();

  // Buffers of the fragment the server granted, also while playback makes the sink render in
  // blocks of a few milliseconds: at most one server period (1024 frames at 48 kHz) for the
  // 4096 frames asked, so that the level meter can report about ten times a second.
  const auto buffers = recorder.buffers();
  ASSERT_FALSE(buffers.empty());
  const uint32_t fragment = buffers.front()->frameLength();
  EXPECT_GE(fragment, uint32_t(kVirtualMicrophone.sampleRate / 200));
  EXPECT_LE(fragment, 1024u);
  for (const auto& buffer : buffers) {
    EXPECT_EQ(buffer->format(), kVirtualMicrophone);
    EXPECT_EQ(buffer->frameLength(), fragment);
  }
  EXPECT_EQ(recorder.overlappingCalls(), 0);
  EXPECT_EQ(recorder.misplacedTimestamps(), 0);
  EXPECT_FALSE(recorder.calledOn(std::this_thread::get_id()));

  // Every sample the server gave, in place and unchanged, from the first sound to the end of
  // the capture: the whole recording (16 kHz, which the server brings to 48 kHz) and more.
  const std::vector<float> given = server.samples();
  const std::vector<float> captured = interleaved(buffers);
  const size_t channels = kVirtualMicrophone.channelCount;
  const size_t capturedStart = firstSound(captured) * channels;
  const size_t givenStart = firstSound(given) * channels;
  const size_t length = std::min(captured.size() - capturedStart, given.size() - givenStart);
  EXPECT_GE(length, channels * 3 * readSamples(kGoForward.file).size());
  size_t differing = 0;
  for (size_t i = 0; i < length; ++i) {
    if (captured[capturedStart + i] != given[givenStart + i]) ++differing;
  }
  EXPECT_EQ(differing, 0u) << "of " << length << " samples";

  // The idle microphone is digital silence; speech lifts the meter far above it.
  double idleLevel = 0;
  double loudest = 0;
  for (size_t i = 0; i < buffers.size(); ++i) {
    const double level = audioLevel(*buffers[i]);
    if (i < idleCalls) idleLevel = std::max(idleLevel, level);
    loudest = std::max(loudest, level);
  }
  EXPECT_EQ(idleLevel, 0.0);
  EXPECT_GT(loudest, 0.5);
  EXPECT_EQ(stderrText.text(), "");
}

TEST_F(PulseCaptureTest, AnUnknownDeviceLeavesCaptureOnTheDefaultSilently) {
  StderrCapture stderrText;
  auto hardware = makePulseAudioHardware();
  auto engine = makePulseAudioEngine();
  selectInputDevice(*hardware, *engine, std::string("no-such-microphone"));
  EXPECT_EQ(engine->inputNode().outputFormat(0), kVirtualMicrophone);

  TapRecorder recorder;
  engine->inputNode().installTap(0, kBufferFrames, kVirtualMicrophone, recorder.block());
  ASSERT_FALSE(engine->start());
  EXPECT_TRUE(recorder.waitForFrames(kBufferFrames));
  engine->inputNode().removeTap(0);
  engine->stop();
  EXPECT_EQ(stderrText.text(), "");
}

TEST_F(PulseCaptureTest, ARefusedDeviceKeepsTheChoiceItHad) {
  auto engine = makePulseAudioEngine();
  AudioUnit* unit = engine->inputNode().audioUnit();
  ASSERT_NE(unit, nullptr);
  const AudioObjectID microphone = sourceIndex("VMIC") + 1;
  const AudioObjectID monitor = sourceIndex("FEED.monitor") + 1;
  ASSERT_EQ(unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
                              &microphone, sizeof microphone),
            0);

  const struct {
    const char* what;
    AudioObjectID id;
    uint32_t size;
    int status;
  } refused[] = {
      {"a source that has gone away", 100000, 4, PA_ERR_NOENTITY},
      {"no device", kAudioObjectUnknown, 4, PA_ERR_NOENTITY},
      {"a monitor", monitor, 4, PA_ERR_NOTSUPPORTED},
      {"a value of the wrong size", microphone, 2, PA_ERR_INVALID},
  };
  for (const auto& choice : refused) {
    SCOPED_TRACE(choice.what);
    EXPECT_EQ(unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
                                &choice.id, choice.size),
              choice.status);
    EXPECT_EQ(engine->inputNode().outputFormat(0), kVirtualMicrophone);
  }
}

TEST_F(PulseCaptureTest, ATapThatWaitsDoesNotStallTheConnection) {
  std::promise<void> entered;
  std::promise<void> queried;
  auto released = queried.get_future();
  std::atomic<bool> firstCall{true};
  std::atomic<bool> waitedInVain{false};
  TapRecorder recorder;
  auto recordingTap = recorder.block();
  auto engine = startCapture([&](std::shared_ptr<const PcmBuffer> buffer, AudioTime when) {
    // The first call holds the capture thread until the test has used the engine's connection;
    // were the tap called inside the connection's loop, that would deadlock.
    if (firstCall.exchange(false)) {
      entered.set_value();
      if (released.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        waitedInVain = true;
      }
    }
    recordingTap(std::move(buffer), when);
  });
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

  EXPECT_EQ(engine->inputNode().outputFormat(0), kVirtualMicrophone);
  queried.set_value();
  // What arrived during the stall is queued, not lost: the time stamps run on without a gap.
  EXPECT_TRUE(recorder.waitForFrames(3 * kBufferFrames));
  engine->inputNode().removeTap(0);
  engine->stop();
  EXPECT_FALSE(waitedInVain);
  EXPECT_EQ(recorder.misplacedTimestamps(), 0);
}

TEST(PulseAudioOnlyVanishingMicrophoneTest, CaptureEndsWithoutMovingToAnotherSource) {
  PrivatePulseServer daemon;
  ASSERT_TRUE(daemon.answers());
  const std::string module =
      daemon.pactl("load-module module-null-source source_name=USB rate=48000 channels=1");
  daemon.pactl("load-module module-null-source source_name=BUILTIN rate=48000 channels=1");
  daemon.pactl("set-default-source BUILTIN");
  const AudioFormat mono{48000, 1, SampleFormat::float32};

  StderrCapture stderrText;
  {
    ScopedPulseServer scoped(daemon.server());
    auto hardware = makePulseAudioHardware();
    TapRecorder usb;
    auto engine = makePulseAudioEngine();
    selectInputDevice(*hardware, *engine, std::string("USB"));
    engine->inputNode().installTap(0, kBufferFrames, mono, usb.block());
    ASSERT_FALSE(engine->start());
    ASSERT_TRUE(usb.waitForFrames(1));
    // The default microphone goes on capturing and so tells that time passes.
    TapRecorder builtin;
    auto clockEngine = makePulseAudioEngine();
    clockEngine->inputNode().installTap(0, kBufferFrames, mono, builtin.block());
    ASSERT_FALSE(clockEngine->start());

    daemon.pactl("unload-module " + module.substr(0, module.find('\n')));
    ASSERT_TRUE(builtin.waitForFrames(builtin.frames() + 2 * kBufferFrames));
    // What was heard before the end may still trickle in; a capture that had moved on would
    // keep pace with the default microphone.
    const uint64_t ended = usb.frames();
    ASSERT_TRUE(builtin.waitForFrames(builtin.frames() + 4 * kBufferFrames));
    EXPECT_LT(usb.frames() - ended, kBufferFrames) << "capture moved on to another source";

    // The chosen source is gone: no input, and starting again says why.
    EXPECT_EQ(engine->inputNode().outputFormat(0).sampleRate, 0.0);
    engine->stop();
    const MaybeError restarted = engine->start();
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->code, PA_ERR_NOENTITY);
    EXPECT_EQ(restarted->localizedDescription, pa_strerror(PA_ERR_NOENTITY));
    clockEngine->inputNode().removeTap(0);
    clockEngine->stop();
  }
  EXPECT_EQ(stderrText.text(), "");
}

}  // namespace
}  // namespace nelo::test
