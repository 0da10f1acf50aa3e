// The device catalogue and selection, the same cases on every platform: which devices are
// listed and which is the default, and that a selection the platform cannot honour (a device
// that is not there, cannot capture or was pulled out) leaves the engine on the device it had.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include "audio/input_devices.h"
#include "contract/device_selection_contract.h"
#include "unit/captured_output.h"

namespace nelo::test {
namespace {

const AudioFormat kFirstFormat{44100, 1, SampleFormat::float32};
const AudioFormat kSecondFormat{22050, 2, SampleFormat::float32};

// Every device the platform knows, usable or not, in its order.
std::vector<AudioObjectID> allDevices(AudioHardware& hardware) {
  const auto address = propertyAddress(kAudioHardwarePropertyDevices);
  uint32_t size = 0;
  if (hardware.getPropertyDataSize(kAudioObjectSystemObject, address, size) != 0) return {};
  std::vector<AudioObjectID> ids(size / sizeof(AudioObjectID));
  size = uint32_t(ids.size() * sizeof(AudioObjectID));
  if (hardware.getPropertyData(kAudioObjectSystemObject, address, size, ids.data()) != 0) return {};
  ids.resize(size / sizeof(AudioObjectID));
  return ids;
}

// The identifier of the device with this UID, listed or not.
AudioObjectID idOf(AudioHardware& hardware, const std::string& uid) {
  for (const AudioObjectID id : allDevices(hardware)) {
    if (stringProperty(hardware, id, kAudioDevicePropertyDeviceUID) == uid) return id;
  }
  ADD_FAILURE() << "no device has the UID " << uid;
  return kAudioObjectUnknown;
}

OSStatus choose(AudioEngine& engine, AudioObjectID id) {
  AudioUnit* unit = engine.inputNode().audioUnit();
  if (unit == nullptr) {
    ADD_FAILURE() << "the input node has no audio unit";
    return 0;
  }
  return unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, &id,
                           sizeof id);
}

TEST_P(DeviceSelectionContract, ListsTheMicrophonesInOrderAndTheDefault) {
  const DeviceMachine machine = GetParam().make();
  CapturedOutput errors(STDERR_FILENO);
  const auto devices = inputDevices(*machine.hardware);
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& device : devices) listed.emplace_back(device.uid, device.name);
  EXPECT_EQ(listed,
            (decltype(listed){{"first", "First microphone"}, {"second", "Second microphone"}}));
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(defaultInputDeviceID(*machine.hardware), devices[1].id);
  // The devices left out are there, only not usable.
  for (const auto& uid : machine.outputOnly) EXPECT_NE(idOf(*machine.hardware, uid), 0u) << uid;
  for (const auto& uid : machine.hidden) EXPECT_NE(idOf(*machine.hardware, uid), 0u) << uid;
  // A new engine captures from the default.
  EXPECT_EQ(machine.makeEngine()->inputNode().outputFormat(0), kSecondFormat);
  EXPECT_EQ(errors.take(), "");
}

TEST_P(DeviceSelectionContract, ASelectionThatCannotBeHonouredKeepsThePreviousDevice) {
  const DeviceMachine machine = GetParam().make();
  AudioHardware& hardware = *machine.hardware;
  const auto engine = machine.makeEngine();
  CapturedOutput errors(STDERR_FILENO);
  // Away from the default first, so that keeping the device is not falling back to it.
  selectInputDevice(hardware, *engine, "first");
  ASSERT_EQ(engine->inputNode().outputFormat(0), kFirstFormat);

  // By UID, as --device names one: nothing is chosen, silently.
  std::vector<std::optional<std::string>> uids = {std::nullopt, "", "no-such-device", "First"};
  uids.insert(uids.end(), machine.outputOnly.begin(), machine.outputOnly.end());
  uids.insert(uids.end(), machine.hidden.begin(), machine.hidden.end());
  for (const auto& uid : uids) {
    selectInputDevice(hardware, *engine, uid);
    EXPECT_EQ(engine->inputNode().outputFormat(0), kFirstFormat) << uid.value_or("(none)");
  }
  EXPECT_EQ(errors.take(), "");

  // By identifier, as a device that went away after it was listed reaches the unit: refused.
  const auto known = allDevices(hardware);
  ASSERT_FALSE(known.empty());
  std::vector<AudioObjectID> refused = {kAudioObjectUnknown,
                                        *std::max_element(known.begin(), known.end()) + 1000};
  for (const auto& uid : machine.outputOnly) refused.push_back(idOf(hardware, uid));
  for (const AudioObjectID id : refused) {
    EXPECT_NE(choose(*engine, id), 0) << "device " << id << " accepted";
    EXPECT_EQ(engine->inputNode().outputFormat(0), kFirstFormat) << "device " << id;
  }
  const AudioObjectID second = idOf(hardware, "second");
  machine.unplug("second");
  EXPECT_NE(choose(*engine, second), 0) << "a microphone pulled out accepted";
  EXPECT_EQ(engine->inputNode().outputFormat(0), kFirstFormat);
}

}  // namespace
}  // namespace nelo::test
