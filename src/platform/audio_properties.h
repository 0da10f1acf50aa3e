/*
 * Gives the selectors, scopes and elements of audio properties as compile-time integers, many of
 * them packed from four characters.
 */
#pragma once

#include <cstdint>

namespace nelo {

// A four-character code: the 32-bit value whose bytes, from the most significant down, are the
// four ASCII characters.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
  // The uint8_t casts keep a negative char from spreading its sign over the higher bytes. "dev#"
  // packs to 0x64657623.
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kAudioObjectSystemObject = 1;
constexpr uint32_t kAudioObjectUnknown = 0;
constexpr uint32_t kAudioHardwarePropertyDevices = fourCharCode("dev#");
// The trailing space belongs to the code: the parameter takes exactly four characters and a
// terminator, so "dIn" would not compile.
constexpr uint32_t kAudioHardwarePropertyDefaultInputDevice = fourCharCode("dIn ");
constexpr uint32_t kAudioDevicePropertyStreams = fourCharCode("stm#");
constexpr uint32_t kAudioDevicePropertyIsHidden = fourCharCode("hidn");
constexpr uint32_t kAudioDevicePropertyDeviceUID = fourCharCode("uid ");
constexpr uint32_t kAudioObjectPropertyName = fourCharCode("lnam");
constexpr uint32_t kAudioObjectPropertyScopeGlobal = fourCharCode("glob");
constexpr uint32_t kAudioObjectPropertyScopeInput = fourCharCode("inpt");
constexpr uint32_t kAudioObjectPropertyElementMain = 0;
constexpr uint32_t kAudioOutputUnitProperty_CurrentDevice = 2000;
constexpr uint32_t kAudioUnitScope_Global = 0;

}  // namespace nelo
