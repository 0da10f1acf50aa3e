#include <pulse/error.h>

#include "platform/linux/pulse/pulse_audio.h"
#include "platform/linux/pulse/pulse_client.h"

namespace nelo {

namespace {

// The audio server is the only gate to the microphone on Linux: it may refuse a client of
// another user that lacks its cookie. A server that does not answer refuses nothing; capture
// then fails when it starts.
class PulseMicrophonePermission : public MicrophonePermission {
 public:
  explicit PulseMicrophonePermission(std::shared_ptr<PulseClient> client)
      : client_(std::move(client)) {}

  void requestAccess(std::function<void(bool)> handler) override {
    handler(probePulseConnection(*client_) != PA_ERR_ACCESS);
  }

  int authorizationStatus() override {
    switch (probePulseConnection(*client_)) {
      case PA_OK:
        return kMicrophoneAuthorized;
      case PA_ERR_ACCESS:
        return kMicrophoneDenied;
      default:
        return kMicrophoneNotDetermined;
    }
  }

 private:
  std::shared_ptr<PulseClient> client_;
};

}  // namespace

std::unique_ptr<MicrophonePermission> makePulseMicrophonePermission(
    std::shared_ptr<PulseClient> client) {
  if (!client) client = std::make_shared<PulseClient>();
  return std::make_unique<PulseMicrophonePermission>(std::move(client));
}

}  // namespace nelo
