// The device catalogue as the Linux platform answers it from a real PulseAudio server.
#include <gtest/gtest.h>
#include <pulse/def.h>
#include <pulse/error.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "audio/input_devices.h"
#include "platform/audio_properties.h"
#include "platform/linux/pulse/pulse_audio.h"
#include "pulse_fixture.h"

namespace nelo::test {
namespace {

std::vector<std::string> uids(const std::vector<InputDevice>& devices) {
  std::vector<std::string> result;
  for (const auto& device : devices) result.push_back(device.uid);
  return result;
}

class PulseDevicesTest : public PulseServerTest {};

TEST_F(PulseDevicesTest, ListsTheVirtualMicrophoneAsDefaultAndLeavesTheMonitorOut) {
  StderrCapture stderrText;
  auto hardware = makePulseAudioHardware();
  const auto devices = inputDevices(*hardware);
  const auto defaultID = defaultInputDeviceID(*hardware);

  // Other tests may add microphones of their own to the shared server meanwhile, so the list is
  // checked for what it must and must not hold rather than for its exact length.
  const auto names = sourceNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "FEED.monitor"), names.end());
  const auto listed = uids(devices);
  EXPECT_EQ(std::find(listed.begin(), listed.end(), "FEED.monitor"), listed.end());
  for (const auto& uid : listed) EXPECT_FALSE(uid.ends_with(".monitor")) << uid;
  const auto microphone = std::find(listed.begin(), listed.end(), "VMIC");
  ASSERT_NE(microphone, listed.end());
  const InputDevice& vmic = devices[size_t(microphone - listed.begin())];
  EXPECT_EQ(vmic.id, sourceIndex("VMIC") + 1);
  EXPECT_EQ(vmic.name, "Virtual_mic");
  EXPECT_EQ(defaultID, std::optional<AudioObjectID>(vmic.id));
  // In the server's order, which numbers sources as it creates them.
  for (size_t i = 1; i < devices.size(); ++i) EXPECT_LT(devices[i - 1].id, devices[i].id);
  EXPECT_EQ(stderrText.text(), "");
}

TEST_F(PulseDevicesTest, AnswersTheDeviceQueriesOfEachSource) {
  auto hardware = makePulseAudioHardware();
  const AudioObjectID microphone = sourceIndex("VMIC") + 1;
  const AudioObjectID monitor = sourceIndex("FEED.monitor") + 1;

  EXPECT_TRUE(hasInputStreams(*hardware, microphone));
  EXPECT_FALSE(hasInputStreams(*hardware, monitor));
  // The server has no hidden flag: the query fails, so no device counts as hidden.
  uint32_t hidden = 0;
  uint32_t size = sizeof hidden;
  EXPECT_NE(hardware->getPropertyData(microphone, propertyAddress(kAudioDevicePropertyIsHidden),
                                      size, &hidden),
            0);
  EXPECT_EQ(stringProperty(*hardware, monitor, kAudioDevicePropertyDeviceUID), "FEED.monitor");
  // A device that does not exist fails every query with the server's code.
  const AudioObjectID gone = 100000;
  std::optional<std::string> uid;
  EXPECT_EQ(
      hardware->getStringPropertyData(gone, propertyAddress(kAudioDevicePropertyDeviceUID), uid),
      PA_ERR_NOENTITY);
  EXPECT_FALSE(hasInputStreams(*hardware, gone));
  EXPECT_FALSE(hasInputStreams(*hardware, kAudioObjectUnknown));
}

// Device sets staged on a daemon of the test's own.
struct DeviceScenario {
  const char* name;
  std::vector<std::string> pactlCommands;
  std::vector<std::string> listed;  // uids, in the server's order
  std::optional<std::string> defaultUID;
  AudioFormat format;  // what the engine's input node reports
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DeviceScenario& row, std::ostream* out) {
  *out << row.name;
}

class PulseAudioOnlyDeviceScenarioTest : public testing::TestWithParam<DeviceScenario> {};

TEST_P(PulseAudioOnlyDeviceScenarioTest, ListsDefaultsAndFormats) {
  const DeviceScenario& scenario = GetParam();
  PrivatePulseServer daemon;
  ASSERT_TRUE(daemon.answers());
  for (const auto& command : scenario.pactlCommands) daemon.pactl(command);

  StderrCapture stderrText;
  std::vector<InputDevice> devices;
  std::optional<AudioObjectID> defaultID;
  AudioFormat format;
  {
    ScopedPulseServer scoped(daemon.server());
    auto hardware = makePulseAudioHardware();
    devices = inputDevices(*hardware);
    defaultID = defaultInputDeviceID(*hardware);
    auto engine = makePulseAudioEngine();
    format = engine->inputNode().outputFormat(0);
  }
  EXPECT_EQ(stderrText.text(), "");

  EXPECT_EQ(uids(devices), scenario.listed);
  for (const auto& device : devices) {
    EXPECT_EQ(device.id, sourceIndexOn(daemon.server(), device.uid) + 1) << device.uid;
  }
  if (scenario.defaultUID) {
    EXPECT_EQ(defaultID, sourceIndexOn(daemon.server(), *scenario.defaultUID) + 1);
  } else {
    EXPECT_EQ(defaultID, std::nullopt);
  }
  EXPECT_EQ(format, scenario.format);
}

const std::string kMonitorOnly = "load-module module-null-sink sink_name=SPEAKERS";

INSTANTIATE_TEST_SUITE_P(
    Servers, PulseAudioOnlyDeviceScenarioTest,
    testing::Values(
        DeviceScenario{"NoSources", {}, {}, std::nullopt, {}},
        // A server without a microphone names its sink's monitor as default; capturing the
        // speakers' output would be wrong, so there is no default and no usable input.
        DeviceScenario{"OnlyAMonitor", {kMonitorOnly}, {}, std::nullopt, {}},
        // Source index 0 is a device too, although its identifier 1 is the system object's.
        DeviceScenario{"MicrophoneAtIndexZero",
                       {"load-module module-null-source source_name=ZERO rate=44100 channels=1"},
                       {"ZERO"},
                       "ZERO",
                       {44100, 1, SampleFormat::float32}},
        DeviceScenario{"ServerOrderWithMonitorsLeftOut",
                       {"load-module module-null-source source_name=FIRST", kMonitorOnly,
                        "load-module module-null-source source_name=LAST rate=22050 channels=3",
                        "set-default-source LAST"},
                       {"FIRST", "LAST"},
                       "LAST",
                       {22050, 3, SampleFormat::float32}},
        DeviceScenario{"DefaultIsAMonitor",
                       {"load-module module-null-source source_name=MIC", kMonitorOnly,
                        "set-default-source SPEAKERS.monitor"},
                       {"MIC"},
                       std::nullopt,
                       {}}),
    [](const testing::TestParamInfo<DeviceScenario>& row) { return row.param.name; });

}  // namespace
}  // namespace nelo::test
