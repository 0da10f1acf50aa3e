#pragma once

#include <pulse/stream.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "platform/audio_engine.h"
#include "platform/linux/pulse/pulse_sources.h"

namespace nelo {

// Receives each captured buffer on the capture thread.
using CaptureSink = std::function<void(std::shared_ptr<const PcmBuffer> buffer, AudioTime when)>;

// One recording from one source. The main loop only copies what the server sends into buffers
// and queues them; a thread of the stream's own hands them to the sink, so that a sink that
// waits never stalls the connection. The recording ends when the stream is destroyed, or on its
// own when the source goes away (the stream never moves to another source).
class PulseCaptureStream {
 public:
  // Records `source` in `format` (float or 16-bit samples, any rate and channel count; the
  // server converts). Asks the server for fragments of `framesPerBuffer` frames and delivers
  // buffers of the fragment size it grants (what was asked for, on both PulseAudio and PipeWire,
  // when it is a few tens of milliseconds).
  static Expected<std::unique_ptr<PulseCaptureStream>> open(PulseClient& client,
                                                            const PulseSource& source,
                                                            const AudioFormat& format,
                                                            uint32_t framesPerBuffer,
                                                            CaptureSink sink);
  PulseCaptureStream(const PulseCaptureStream&) = delete;
  PulseCaptureStream& operator=(const PulseCaptureStream&) = delete;
  // Stops the recording; no sink call runs once it has returned. Never call it from the sink.
  ~PulseCaptureStream();

  // False once the server has ended the recording (its source went away, the connection broke).
  bool running();

 private:
  PulseCaptureStream(PulseClient& client, const AudioFormat& format, uint32_t framesPerBuffer,
                     CaptureSink sink);

  static void onRead(pa_stream* stream, size_t bytes, void* userdata);
  static void onState(pa_stream* stream, void* userdata);
  // On the main loop: takes what the server has and queues it in buffers of one fragment.
  void readAvailable() REQUIRES(client_.mainLoopLock());
  // Queues what has been received in buffers of `frames` frames, and what is left over in a
  // shorter one when `remainder` says that the recording has ended.
  void queueReceived(uint32_t frames, bool remainder) REQUIRES(client_.mainLoopLock());
  uint32_t fragmentFrames() const REQUIRES(client_.mainLoopLock());
  void fill(PcmBuffer& buffer, const uint8_t* bytes) const;
  void end();
  void deliverQueued();

  struct Captured {
    std::shared_ptr<const PcmBuffer> buffer;
    AudioTime when;
  };

  PulseClient& client_;
  const AudioFormat format_;
  const uint32_t requestedFrames_;
  const size_t frameBytes_;
  CaptureSink sink_;
  pa_stream* stream_ GUARDED_BY(client_.mainLoopLock()) = nullptr;
  // bytes not yet made into a buffer
  std::vector<uint8_t> received_ GUARDED_BY(client_.mainLoopLock());
  uint64_t framesReceived_ GUARDED_BY(client_.mainLoopLock()) = 0;

  Mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<Captured> queue_ GUARDED_BY(queueMutex_);
  bool ended_ GUARDED_BY(queueMutex_) = false;     // no more buffers will come
  bool stopping_ GUARDED_BY(queueMutex_) = false;  // what is still queued is dropped

  std::thread captureThread_;
};

}  // namespace nelo
