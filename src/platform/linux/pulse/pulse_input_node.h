#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/mutex.h"
#include "platform/audio_engine.h"
#include "platform/linux/pulse/pulse_sources.h"

namespace nelo {

// The unit behind the input node: it remembers which source the host chose.
class PulseSourceUnit : public AudioUnit {
 public:
  explicit PulseSourceUnit(PulseClient& client) : client_(client) {}

  // Chooses the source with the given device identifier (kAudioOutputUnitProperty_CurrentDevice,
  // a 32-bit identifier). A source that has gone away, a monitor, or a server that refuses the
  // query gives the server's error code, and the choice stays as it was.
  OSStatus setProperty(uint32_t property, uint32_t scope, uint32_t element, const void* data,
                       uint32_t dataSize) override;

  // The chosen source's name; empty while the server's default is used.
  std::string chosen();

 private:
  PulseClient& client_;
  Mutex chosenMutex_;
  std::string chosen_ GUARDED_BY(chosenMutex_);
};

// How a tap asked to be fed.
struct TapRequest {
  AudioFormat format;
  uint32_t bufferSize = 0;
};

// The engine's one input node, on bus 0. Safe to call from any thread.
class PulseInputNode : public AudioInputNode {
 public:
  explicit PulseInputNode(PulseClient& client) : client_(client), unit_(client) {}

  // The capture source's own rate and channel count, as float samples; a sample rate of 0
  // when no server answers or there is no usable source.
  AudioFormat outputFormat(uint32_t bus) override;
  void installTap(uint32_t bus, uint32_t bufferSize, const AudioFormat& format,
                  TapBlock block) override;
  void removeTap(uint32_t bus) override;
  AudioUnit* audioUnit() override { return &unit_; }

  // The source a capture records from now.
  Expected<PulseSource> source() { return captureSource(client_, unit_.chosen()); }
  std::optional<TapRequest> tapRequest();
  // Hands a captured buffer to the tap, if one is installed for its format; on the capture
  // thread only.
  void deliver(std::shared_ptr<const PcmBuffer> buffer, AudioTime when);

 private:
  PulseClient& client_;
  PulseSourceUnit unit_;
  // Guards the tap and whether it is being called. The lock is not held across the call itself:
  // a tap slower than the microphone would have the capture thread take it again at once after
  // every call, and a removeTap waiting on it could starve behind the queued buffers for ever
  // (a mutex promises no order). Instead removeTap clears the tap under the lock, then waits
  // for the call in progress to end, so none starts after it has returned.
  Mutex tapMutex_;
  std::condition_variable callEnded_;
  std::shared_ptr<TapBlock> tap_ GUARDED_BY(tapMutex_);
  TapRequest tapRequest_ GUARDED_BY(tapMutex_);
  bool calling_ GUARDED_BY(tapMutex_) = false;
};

// The input format of a source as the node reports it.
AudioFormat nativeFormatOf(const PulseSource& source);

}  // namespace nelo
