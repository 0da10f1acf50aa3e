#pragma once

#include <pulse/stream.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_engine.h"
#include "platform/linux/pulse_sources.h"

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
  // server converts), asking for buffers of `framesPerBuffer` frames.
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
  PulseCaptureStream(PulseClient& client, const AudioFormat& format, CaptureSink sink);

  static void onRead(pa_stream* stream, size_t bytes, void* userdata);
  static void onState(pa_stream* stream, void* userdata);
  // On the main loop: takes every fragment the server has, as one buffer.
  void readAvailable();
  std::shared_ptr<PcmBuffer> takeFrames();
  void end();
  void deliverQueued();

  struct Captured {
    std::shared_ptr<const PcmBuffer> buffer;
    AudioTime when;
  };

  PulseClient& client_;
  const AudioFormat format_;
  const size_t frameBytes_;
  CaptureSink sink_;
  pa_stream* stream_ = nullptr;  // guarded by the main-loop lock
  // Main loop only:
  std::vector<uint8_t> received_;  // bytes not yet made into a buffer
  uint64_t framesReceived_ = 0;

  std::mutex queueMutex_;  // guards the three fields below
  std::condition_variable queueChanged_;
  std::deque<Captured> queue_;
  bool ended_ = false;     // no more buffers will come
  bool stopping_ = false;  // what is still queued is dropped

  std::thread captureThread_;
};

}  // namespace nelo
