#pragma once

#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/pulse/pulse_client.h"

namespace nelo {

// What we need to know of one of the server's sources.
struct PulseSource {
  uint32_t index = 0;
  std::string name;
  std::string description;
  pa_sample_spec sampleSpec{};
  pa_channel_map channelMap{};
  // A monitor is the loopback of an output device, not a microphone.
  bool isMonitor = false;
};

// Each asks the server afresh; errors carry the server's code and text.
Expected<std::vector<PulseSource>> listSources(PulseClient& client);
Expected<PulseSource> sourceByIndex(PulseClient& client, uint32_t index);
Expected<PulseSource> sourceByName(PulseClient& client, const std::string& name);
// The server's default source name; empty when it names none.
Expected<std::string> defaultSourceName(PulseClient& client);

// The source a capture would use: `chosen` when given, otherwise the server's default unless
// that is a monitor. PA_ERR_NOENTITY when there is none.
Expected<PulseSource> captureSource(PulseClient& client, const std::string& chosen);

}  // namespace nelo
