// The audio contracts on Linux: PulseAudio engines on the test server's virtual microphone (and
// on a server of their own with no source at all), and the converter the platform makes.
#include <cctype>
#include <cstdlib>
#include <map>

#include "contract/audio_converter_contract.h"
#include "contract/audio_engine_contract.h"
#include "contract/device_selection_contract.h"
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

// The suite's two microphones on a server of their own, with speakers between them whose monitor
// cannot be chosen. PulseAudio has no hidden flag.
DeviceSelectionBackend pulseAudioDevices() {
  return {"PulseAudio", [] {
            auto machine = std::make_shared<SilentMachine>();
            const auto microphone = [&](const std::string& uid, const std::string& format,
                                        const std::string& name) {
              std::string module =
                  machine->server.pactl("load-module module-null-source source_name=" + uid + " " +
                                        format + " \"description='" + name + "'\"");
              while (!module.empty() && std::isspace((unsigned char)module.back()))
                module.pop_back();
              return module;
            };
            auto modules = std::make_shared<std::map<std::string, std::string>>();
            (*modules)["first"] = microphone("first", "rate=44100 channels=1", "First microphone");
            machine->server.pactl("load-module module-null-sink sink_name=speakers");
            (*modules)["second"] =
                microphone("second", "rate=22050 channels=2", "Second microphone");
            machine->server.pactl("set-default-source second");
            DeviceMachine staged;
            staged.hardware = makePulseAudioHardware();
            staged.makeEngine = [] { return makePulseAudioEngine(); };
            staged.outputOnly = {"speakers.monitor"};
            staged.unplug = [machine, modules](const std::string& uid) {
              machine->server.pactl("unload-module " + (*modules)[uid]);
            };
            staged.surroundings = machine;
            return staged;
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
INSTANTIATE_TEST_SUITE_P(PulseAudio, DeviceSelectionContract, testing::Values(pulseAudioDevices()),
                         [](const auto& instance) { return instance.param.name; });
INSTANTIATE_TEST_SUITE_P(Linux, AudioConverterContract, testing::Values(linuxConverters()),
                         [](const auto& instance) { return instance.param.name; });

}  // namespace nelo::test
