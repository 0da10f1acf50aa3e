// The audio contracts on Linux: PulseAudio engines on the test server's virtual microphone (and
// on a server of their own with no source at all), and the converter the platform makes.
#include <cstdlib>

#include "contract/audio_converter_contract.h"
#include "contract/audio_engine_contract.h"
#include "linux/pulse_fixture.h"
#include "platform/linux/pulse/pulse_audio.h"
#include "platform/platform.h"

namespace nelo::test {
namespace {

// A server without any source, and the environment that points the engine at it.
struct SilentMachine {
  PrivatePulseServer server;
  ScopedPulseServer scope{server.server()};
};

AudioEngineBackend pulseAudioEngines() {
  return {"PulseAudio",
          [] {
            // The test command's server, whose default source is the virtual microphone.
            const char* server = std::getenv("PULSE_SERVER");
            EXPECT_TRUE(server != nullptr && *server != '\0')
                << "PULSE_SERVER names no test server; start one with: "
                   "eval \"$(scripts/pulse-test-server.sh start)\"";
            return AudioEngineRig{nullptr, makePulseAudioEngine()};
          },
          [] {
            auto machine = std::make_shared<SilentMachine>();
            return AudioEngineRig{machine, makePulseAudioEngine()};
          }};
}

AudioConverterBackend linuxConverters() {
  return {"Linux", [](const AudioFormat& from, const AudioFormat& to) {
            static const auto platform = makePlatform();
            return platform->makeAudioConverter(from, to);
          }};
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(PulseAudio, AudioEngineContract, testing::Values(pulseAudioEngines()),
                         [](const auto& instance) { return instance.param.name; });
INSTANTIATE_TEST_SUITE_P(Linux, AudioConverterContract, testing::Values(linuxConverters()),
                         [](const auto& instance) { return instance.param.name; });

}  // namespace nelo::test
