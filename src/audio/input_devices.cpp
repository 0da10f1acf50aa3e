/*
 * Finds the system's audio inputs and points the engine at one chosen by UID. The small property
 * readers turn a failed status into an empty result, so inputDevices() can filter device by device
 * instead of giving up at the first error. selectInputDevice() searches that filtered list, so a
 * device reported as hidden or without input streams is not selected even when its UID is named.
 */
#include "audio/input_devices.h"

#include "base/diagnostic.h"

namespace nelo {

AudioObjectPropertyAddress propertyAddress(uint32_t selector, uint32_t scope) {
  return {selector, scope, kAudioObjectPropertyElementMain};
}

std::optional<std::string> stringProperty(AudioHardware& hardware, AudioObjectID object,
                                          uint32_t selector) {
  std::optional<std::string> value;
  if (hardware.getStringPropertyData(object, propertyAddress(selector), value) != 0) {
    return std::nullopt;
  }
  // Still empty when the call succeeds without supplying a string, so callers need only one check.
  return value;
}

std::optional<uint32_t> uint32Property(AudioHardware& hardware, AudioObjectID object,
                                       uint32_t selector) {
  uint32_t value = 0;
  uint32_t size = sizeof value;
  if (hardware.getPropertyData(object, propertyAddress(selector), size, &value) != 0) {
    return std::nullopt;
  }
  return value;
}

// Asks only for the size of the input-scope stream list: more than zero bytes means the device can
// capture, and a failed query counts as no streams.
bool hasInputStreams(AudioHardware& hardware, AudioObjectID device) {
  uint32_t size = 0;
  const auto address = propertyAddress(kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput);
  return hardware.getPropertyDataSize(device, address, size) == 0 && size > 0;
}

std::vector<InputDevice> inputDevices(AudioHardware& hardware) {
  const auto address = propertyAddress(kAudioHardwarePropertyDevices);
  uint32_t size = 0;
  if (hardware.getPropertyDataSize(kAudioObjectSystemObject, address, size) != 0 || size == 0) {
    return {};
  }
  // Slots the platform leaves unfilled keep 0, which names no device and drops out below.
  std::vector<AudioObjectID> ids(size / sizeof(AudioObjectID), kAudioObjectUnknown);
  // Counted from whole IDs, so it never exceeds the vector: with 4-byte IDs, 10 reported bytes
  // give 2 slots and 8 bytes.
  uint32_t dataSize = uint32_t(ids.size() * sizeof(AudioObjectID));
  if (hardware.getPropertyData(kAudioObjectSystemObject, address, dataSize, ids.data()) != 0) {
    return {};
  }
  std::vector<InputDevice> devices;
  for (const AudioObjectID id : ids) {
    if (!hasInputStreams(hardware, id)) continue;
    // A device that does not answer this query is kept, since an empty optional does not equal 1.
    if (uint32Property(hardware, id, kAudioDevicePropertyIsHidden) == 1u) continue;
    auto uid = stringProperty(hardware, id, kAudioDevicePropertyDeviceUID);
    if (!uid) continue;
    auto name = stringProperty(hardware, id, kAudioObjectPropertyName);
    // The UID is copied, not moved, because the fallback for the name may read it again.
    devices.push_back({id, *uid, name ? std::move(*name) : *uid});
  }
  return devices;
}

std::optional<AudioObjectID> defaultInputDeviceID(AudioHardware& hardware) {
  AudioObjectID id = kAudioObjectUnknown;
  uint32_t size = sizeof id;
  const auto address = propertyAddress(kAudioHardwarePropertyDefaultInputDevice);
  if (hardware.getPropertyData(kAudioObjectSystemObject, address, size, &id) != 0) {
    return std::nullopt;
  }
  if (id == kAudioObjectUnknown) return std::nullopt;
  return id;
}

void selectInputDevice(AudioHardware& hardware, AudioEngine& engine,
                       const std::optional<std::string>& uid) {
  if (!uid || uid->empty()) return;
  std::optional<AudioObjectID> chosen;
  for (const auto& device : inputDevices(hardware)) {
    if (device.uid == *uid) {
      chosen = device.id;
      break;
    }
  }
  if (!chosen) return;
  AudioUnit* unit = engine.inputNode().audioUnit();
  // An input node without an audio unit also leaves the input as it was, with no diagnostic.
  if (unit == nullptr) return;
  const AudioObjectID id = *chosen;
  const OSStatus status = unit->setProperty(kAudioOutputUnitProperty_CurrentDevice,
                                            kAudioUnitScope_Global, 0, &id, sizeof id);
  if (status == 0) return;
  // A device the host named that the server would not record from: the dictation goes on from
  // another one, and a host's test should see why.
  writeDiagnostic("could not select input device " + *uid + ": " + std::to_string(status));
}

}  // namespace nelo
