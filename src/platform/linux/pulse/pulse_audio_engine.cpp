#include <pulse/error.h>

#include "base/mutex.h"
#include "platform/linux/pulse/pulse_audio.h"
#include "platform/linux/pulse/pulse_capture_stream.h"
#include "platform/linux/pulse/pulse_fragment.h"
#include "platform/linux/pulse/pulse_input_node.h"
#include "platform/tap_check.h"

namespace nelo {

namespace {

constexpr uint32_t kDefaultBufferFrames = 4096;

// Captures from one source of the server through a connection of its own.
class PulseAudioEngine : public AudioEngine {
 public:
  AudioInputNode& inputNode() override { return node_; }

  // Connects ahead of start, so that start only has to open the recording.
  void prepare() override {
    PulseClient::Request request(client_);
    (void)request.context();
  }

  MaybeError start() override {
    MutexLock lock(streamMutex_);
    if (stream_ && stream_->running()) return std::nullopt;
    stream_.reset();
    const auto source = node_.source();
    if (!source.ok()) return source.error();
    const auto tap = node_.tapRequest();
    const AudioFormat format = tap ? tap->format : nativeFormatOf(source.value());
    const uint32_t frames = captureFragmentFrames(
        format.sampleRate, tap && tap->bufferSize > 0 ? tap->bufferSize : kDefaultBufferFrames);
    auto opened =
        PulseCaptureStream::open(client_, source.value(), format, frames,
                                 [this](std::shared_ptr<const PcmBuffer> buffer, AudioTime when) {
                                   node_.deliver(std::move(buffer), when);
                                 });
    if (!opened.ok()) return opened.error();
    stream_ = std::move(opened.value());
    return std::nullopt;
  }

  void stop() override {
    checkNotInsideTap("stop");
    MutexLock lock(streamMutex_);
    stream_.reset();
  }

 private:
  // Declared in this order so that the recording ends before the node and the connection go.
  PulseClient client_;
  PulseInputNode node_{client_};
  Mutex streamMutex_;
  std::unique_ptr<PulseCaptureStream> stream_ GUARDED_BY(streamMutex_);
};

}  // namespace

std::unique_ptr<AudioEngine> makePulseAudioEngine() {
  return std::make_unique<PulseAudioEngine>();
}

}  // namespace nelo
