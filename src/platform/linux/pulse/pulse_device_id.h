#pragma once

#include <cstdint>

#include "platform/audio_hardware.h"

namespace nelo {

// The server numbers its sources from 0, while identifier 0 names no device on the hardware
// interface; so a source's device identifier is its index plus one.
constexpr AudioObjectID deviceIdOfSource(uint32_t sourceIndex) {
  return sourceIndex + 1;
}
constexpr uint32_t sourceIndexOfDevice(AudioObjectID device) {
  return device - 1;
}

}  // namespace nelo
