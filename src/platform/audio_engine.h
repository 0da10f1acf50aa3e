#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/expected.h"
#include "platform/audio_format.h"
#include "platform/pcm_buffer.h"

namespace nelo {

using OSStatus = int32_t;

// When a captured buffer was taken: the position of its first frame since capture started.
// Callers ignore it.
struct AudioTime {
  uint64_t sampleTime = 0;
};

// Called once per captured buffer on the engine's capture thread, never twice at once for one
// tap. The buffer is in the format the tap was installed with, always; its frameLength may differ
// from the size that was asked for.
using TapBlock = std::function<void(std::shared_ptr<const PcmBuffer> buffer, AudioTime when)>;

// The audio unit behind an input node; choosing the capture device is a property set on it.
class AudioUnit {
 public:
  virtual ~AudioUnit() = default;
  // 0 on success, otherwise the platform's status; on failure the node keeps its device.
  virtual OSStatus setProperty(uint32_t property, uint32_t scope, uint32_t element,
                               const void* data, uint32_t dataSize) = 0;
};

// The engine's one input node; it has one bus, 0. Calls naming another bus do nothing.
class AudioInputNode {
 public:
  virtual ~AudioInputNode() = default;
  // The format in which the selected device delivers audio, as 32-bit float channels. A sample
  // rate of 0 means there is no usable input: no device, none that answers, or another bus.
  virtual AudioFormat outputFormat(uint32_t bus) = 0;
  // One tap per bus; a second replaces the first. Callbacks run only while the engine runs: a
  // tap installed on a stopped engine (never started, or stopped) waits for the next start. The
  // engine captures in the tap's format from its next start on; a tap installed while capture
  // runs in another format gets nothing until then. A bufferSize of 0 asks for the engine's own.
  virtual void installTap(uint32_t bus, uint32_t bufferSize, const AudioFormat& format,
                          TapBlock block) = 0;
  // No callback runs once this has returned; a call in progress is waited out. Removing a tap
  // that is not there (never installed, or removed already) does nothing. Never call it from
  // inside the tap.
  virtual void removeTap(uint32_t bus) = 0;
  // The node's audio unit, or null when it has none.
  virtual AudioUnit* audioUnit() = 0;
};

// A capture engine; each session owns one for its whole life. Every method is called from the
// session's command tasks, which may overlap (a stop may come while a start is at any step), so
// each is safe to call from several threads at once; none may be called from the tap.
class AudioEngine {
 public:
  AudioEngine() = default;
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;
  virtual ~AudioEngine() = default;

  virtual AudioInputNode& inputNode() = 0;
  virtual void prepare() = 0;
  // Runs capture, or returns the error that kept it from running (no usable input among them).
  // Starting an engine that runs does nothing; starting one that was stopped captures again.
  virtual MaybeError start() = 0;
  // Ends capture: no tap callback runs once this has returned, and a call in progress is waited
  // out. Stopping an engine that does not run (never started, or stopped) does nothing.
  virtual void stop() = 0;
};

}  // namespace nelo
