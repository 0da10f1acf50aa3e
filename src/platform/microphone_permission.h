#pragma once

#include <functional>

namespace nelo {

// Raw authorisation statuses for audio capture.
enum MicrophoneAuthorizationStatus : int {
  kMicrophoneNotDetermined = 0,
  kMicrophoneRestricted = 1,
  kMicrophoneDenied = 2,
  kMicrophoneAuthorized = 3,
};

// Whether this process may capture audio. May be called from any thread.
class MicrophonePermission {
 public:
  virtual ~MicrophonePermission() = default;
  // Calls `handler` exactly once, on any thread (possibly before returning), with the answer.
  virtual void requestAccess(std::function<void(bool granted)> handler) = 0;
  // The current status as a raw value; only read, never asks.
  virtual int authorizationStatus() = 0;
};

}  // namespace nelo
