#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/audio_engine.h"
#include "platform/audio_hardware.h"

namespace nelo::test {

// A machine staged for the suite, and whatever it needs kept alive around it (a server of its
// own, a scenario). It has two microphones and, in this order among its devices, nothing else
// that can capture:
// - "first", named "First microphone", delivering 44.1 kHz mono;
// - "second", named "Second microphone", delivering 22.05 kHz stereo, the default input;
// and at least one device that cannot capture (speakers, a monitor of them), and hidden
// microphones where the platform has a hidden flag.
struct DeviceMachine {
  std::shared_ptr<void> surroundings;  // declared first, so that it outlives the rest
  std::unique_ptr<AudioHardware> hardware;
  std::function<std::unique_ptr<AudioEngine>()> makeEngine;
  // The UIDs of the devices that must never be listed or chosen.
  std::vector<std::string> outputOnly;
  std::vector<std::string> hidden;
  // Takes a microphone away, as when a USB one is pulled out.
  std::function<void(const std::string& uid)> unplug;
};

// How one platform stages that machine.
struct DeviceSelectionBackend {
  std::string name;
  std::function<DeviceMachine()> make;
};

inline void PrintTo(const DeviceSelectionBackend& backend, std::ostream* out) {
  *out << backend.name;
}

// The device catalogue and selection (audio/input_devices.h) on a platform's hardware queries
// and audio unit, written once; each platform's test executable instantiates it.
class DeviceSelectionContract : public testing::TestWithParam<DeviceSelectionBackend> {};

}  // namespace nelo::test
