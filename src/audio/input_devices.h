#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_engine.h"
#include "platform/audio_hardware.h"
#include "platform/audio_properties.h"

namespace nelo {

// One usable input device.
struct InputDevice {
  AudioObjectID id = 0;
  std::string uid;   // what --device names
  std::string name;  // display name, or the uid when the device has none
};

AudioObjectPropertyAddress propertyAddress(uint32_t selector,
                                           uint32_t scope = kAudioObjectPropertyScopeGlobal);

std::optional<std::string> stringProperty(AudioHardware& hardware, AudioObjectID object,
                                          uint32_t selector);
std::optional<uint32_t> uint32Property(AudioHardware& hardware, AudioObjectID object,
                                       uint32_t selector);
bool hasInputStreams(AudioHardware& hardware, AudioObjectID device);

// The devices that can capture, are not hidden and have a UID, in the platform's order. Nothing
// is cached: every call asks the platform afresh.
std::vector<InputDevice> inputDevices(AudioHardware& hardware);

// The system's default input device, or none.
std::optional<AudioObjectID> defaultInputDeviceID(AudioHardware& hardware);

// Points the engine's input at the listed device with this UID. No UID, an empty one or one that
// matches no listed device leaves the input unchanged, silently; a device the platform refuses
// gets one line on standard error and the input stays unchanged.
void selectInputDevice(AudioHardware& hardware, AudioEngine& engine,
                       const std::optional<std::string>& uid);

}  // namespace nelo
