#include <pulse/error.h>

#include "platform/linux/pulse_audio.h"
#include "platform/linux/pulse_client.h"

namespace nelo {

namespace {

// The audio server is the only gate to the microphone on Linux: it may refuse a client of
// another user that lacks its cookie. A server that does not answer refuses nothing; capture
// then fails when it starts.
class PulseMicrophonePermission : public MicrophonePermission {
 public:
  void requestAccess(std::function<void(bool)> handler) override {
    handler(probePulseConnection() != PA_ERR_ACCESS);
  }

  int authorizationStatus() override {
    switch (probePulseConnection()) {
      case PA_OK:
        return kMicrophoneAuthorized;
      case PA_ERR_ACCESS:
        return kMicrophoneDenied;
      default:
        return kMicrophoneNotDetermined;
    }
  }
};

}  // namespace

std::unique_ptr<MicrophonePermission> makePulseMicrophonePermission() {
  return std::make_unique<PulseMicrophonePermission>();
}

}  // namespace nelo
