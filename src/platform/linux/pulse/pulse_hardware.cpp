#include <pulse/error.h>

#include <algorithm>
#include <cstring>

#include "platform/audio_properties.h"
#include "platform/linux/pulse/pulse_audio.h"
#include "platform/linux/pulse/pulse_device_id.h"
#include "platform/linux/pulse/pulse_sources.h"

namespace nelo {

namespace {

// The status of a query the server has no answer for, the hidden flag among them: PulseAudio
// has no such flag, so no source counts as hidden.
constexpr OSStatus kUnknownProperty = PA_ERR_NOTSUPPORTED;

bool isSystemQuery(AudioObjectID object, const AudioObjectPropertyAddress& address) {
  // Source index 0 has the same identifier as the system object, so the selector decides.
  return object == kAudioObjectSystemObject &&
         (address.mSelector == kAudioHardwarePropertyDevices ||
          address.mSelector == kAudioHardwarePropertyDefaultInputDevice);
}

// Answers the device queries from the server's sources: a device is a source, its UID the
// source name and its name the description.
class PulseAudioHardware : public AudioHardware {
 public:
  explicit PulseAudioHardware(std::shared_ptr<PulseClient> client) : client_(std::move(client)) {}

  OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                               uint32_t& dataSize) override {
    if (isSystemQuery(object, address)) {
      if (address.mSelector == kAudioHardwarePropertyDefaultInputDevice) {
        dataSize = sizeof(AudioObjectID);
        return 0;
      }
      const auto sources = listSources(*client_);
      if (!sources.ok()) return sources.error().code;
      dataSize = uint32_t(sources.value().size() * sizeof(AudioObjectID));
      return 0;
    }
    if (address.mSelector != kAudioDevicePropertyStreams) return kUnknownProperty;
    const auto source = sourceOf(object);
    if (!source.ok()) return source.error().code;
    // A source has one capture stream; a monitor counts as having none, so that the loopback
    // of the speakers drops out like an output-only device.
    const bool capture = address.mScope == kAudioObjectPropertyScopeInput ||
                         address.mScope == kAudioObjectPropertyScopeGlobal;
    dataSize = capture && !source.value().isMonitor ? sizeof(AudioObjectID) : 0;
    return 0;
  }

  OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                           uint32_t& dataSize, void* data) override {
    if (!isSystemQuery(object, address)) return kUnknownProperty;
    if (address.mSelector == kAudioHardwarePropertyDefaultInputDevice) {
      if (dataSize < sizeof(AudioObjectID)) return PA_ERR_INVALID;
      const auto id = defaultDevice();
      if (!id.ok()) return id.error().code;
      std::memcpy(data, &id.value(), sizeof(AudioObjectID));
      dataSize = sizeof(AudioObjectID);
      return 0;
    }
    const auto sources = listSources(*client_);
    if (!sources.ok()) return sources.error().code;
    const size_t count = std::min<size_t>(dataSize / sizeof(AudioObjectID), sources.value().size());
    auto* ids = static_cast<AudioObjectID*>(data);
    for (size_t i = 0; i < count; ++i) ids[i] = deviceIdOfSource(sources.value()[i].index);
    dataSize = uint32_t(count * sizeof(AudioObjectID));
    return 0;
  }

  OSStatus getStringPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                 std::optional<std::string>& value) override {
    const bool uid = address.mSelector == kAudioDevicePropertyDeviceUID;
    if (!uid && address.mSelector != kAudioObjectPropertyName) return kUnknownProperty;
    auto source = sourceOf(object);
    if (!source.ok()) return source.error().code;
    std::string& text = uid ? source.value().name : source.value().description;
    value = text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
    return 0;
  }

 private:
  Expected<PulseSource> sourceOf(AudioObjectID device) {
    if (device == kAudioObjectUnknown) return pulseError(PA_ERR_NOENTITY);
    return sourceByIndex(*client_, sourceIndexOfDevice(device));
  }

  // The server's default source, or 0 when it names none or names a monitor: a server with no
  // microphone names its sink's monitor, and dictating the speakers' output is plainly wrong.
  Expected<AudioObjectID> defaultDevice() {
    const auto name = defaultSourceName(*client_);
    if (!name.ok()) return name.error();
    if (name.value().empty()) return kAudioObjectUnknown;
    const auto source = sourceByName(*client_, name.value());
    if (!source.ok()) {
      if (source.error().code == PA_ERR_NOENTITY) return kAudioObjectUnknown;
      return source.error();
    }
    if (source.value().isMonitor) return kAudioObjectUnknown;
    return deviceIdOfSource(source.value().index);
  }

  std::shared_ptr<PulseClient> client_;
};

}  // namespace

std::unique_ptr<AudioHardware> makePulseAudioHardware(std::shared_ptr<PulseClient> client) {
  if (!client) client = std::make_shared<PulseClient>();
  return std::make_unique<PulseAudioHardware>(std::move(client));
}

}  // namespace nelo
