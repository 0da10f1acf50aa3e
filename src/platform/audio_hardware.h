#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/audio_engine.h"

namespace nelo {

using AudioObjectID = uint32_t;

// The three-field key of a property query.
struct AudioObjectPropertyAddress {
  uint32_t mSelector = 0;
  uint32_t mScope = 0;
  uint32_t mElement = 0;
};

// The machine's audio objects (the system object and its devices), answered as property queries.
// Each call queries afresh and returns a status: 0 on success. May be called from any thread.
class AudioHardware {
 public:
  virtual ~AudioHardware() = default;

  // Size in bytes of a property's value.
  virtual OSStatus getPropertyDataSize(AudioObjectID object,
                                       const AudioObjectPropertyAddress& address,
                                       uint32_t& dataSize) = 0;
  // Fills `data` with at most `dataSize` bytes of the value and sets `dataSize` to the bytes
  // written. Used for 32-bit values and lists of object identifiers.
  virtual OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                   uint32_t& dataSize, void* data) = 0;
  // A string-valued property (a device's UID or name). `value` is left empty when the platform
  // hands back no string.
  virtual OSStatus getStringPropertyData(AudioObjectID object,
                                         const AudioObjectPropertyAddress& address,
                                         std::optional<std::string>& value) = 0;
};

}  // namespace nelo
