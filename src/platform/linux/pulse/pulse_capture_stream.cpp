/*
 * Records from one source and hands the audio to the sink in buffers with one array per channel.
 * Server callbacks, holding the main loop lock, gather raw bytes in received_, cut them into
 * fragments and put those in queue_ under queueMutex_. The capture thread takes them out and calls
 * the sink with neither lock held, so a slow sink does not hold up the callbacks. When the server
 * ends the stream the queue still drains, while the destructor drops what is left in it.
 */
#include "platform/linux/pulse/pulse_capture_stream.h"

#include <pulse/error.h>

#include <cstring>

namespace nelo {

namespace {

pa_sample_format_t sampleFormatOf(const AudioFormat& format) {
  return format.sampleFormat == SampleFormat::int16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
}

size_t bytesPerSample(const AudioFormat& format) {
  return format.sampleFormat == SampleFormat::int16 ? sizeof(int16_t) : sizeof(float);
}

// The source's own channel map when the channel counts agree, so that the server passes the
// channels through untouched; otherwise the usual map for that many channels.
pa_channel_map channelMapFor(const PulseSource& source, uint8_t channels) {
  if (source.channelMap.channels == channels) return source.channelMap;
  pa_channel_map map;
  // Some channel counts have no default layout, and then the first call returns null; the second
  // fills the channels beyond a known layout with auxiliary positions.
  if (pa_channel_map_init_auto(&map, channels, PA_CHANNEL_MAP_DEFAULT) == nullptr) {
    pa_channel_map_init_extend(&map, channels, PA_CHANNEL_MAP_DEFAULT);
  }
  return map;
}

// Splits interleaved frames into one array per channel: L0 R0 L1 R1 becomes L0 L1 and R0 R1.
// memcpy is used because the byte buffer promises no alignment for Sample.
template <class Sample>
void deinterleave(const uint8_t* bytes, uint32_t frames, uint32_t channels, Sample* const* output) {
  for (uint32_t frame = 0; frame < frames; ++frame) {
    for (uint32_t channel = 0; channel < channels; ++channel) {
      std::memcpy(&output[channel][frame], bytes, sizeof(Sample));
      bytes += sizeof(Sample);
    }
  }
}

}  // namespace

// A request for 0 frames becomes 1, since a fragment of no frames would never use up received_ in
// queueReceived. The capture thread starts here, before there is a stream, and waits on the empty
// queue.
PulseCaptureStream::PulseCaptureStream(PulseClient& client, const AudioFormat& format,
                                       uint32_t framesPerBuffer, CaptureSink sink)
    : client_(client),
      format_(format),
      requestedFrames_(framesPerBuffer > 0 ? framesPerBuffer : 1),
      frameBytes_(bytesPerSample(format) * format.channelCount),
      sink_(std::move(sink)),
      captureThread_([this] { deliverQueued(); }) {}

Expected<std::unique_ptr<PulseCaptureStream>> PulseCaptureStream::open(PulseClient& client,
                                                                       const PulseSource& source,
                                                                       const AudioFormat& format,
                                                                       uint32_t framesPerBuffer,
                                                                       CaptureSink sink) {
  // The negated comparison also turns away a NaN rate before it is cast to an integer.
  if (!(format.sampleRate >= 1) || format.channelCount == 0) return pulseError(PA_ERR_INVALID);
  const pa_sample_spec sampleSpec{sampleFormatOf(format), uint32_t(format.sampleRate),
                                  uint8_t(format.channelCount)};
  // The channel count is tested in its full width because the cast to uint8_t wraps: 258 channels
  // would look like 2 in sampleSpec.
  if (pa_sample_spec_valid(&sampleSpec) == 0 || format.channelCount > PA_CHANNELS_MAX) {
    return pulseError(PA_ERR_INVALID);
  }
  std::unique_ptr<PulseCaptureStream> capture(
      new PulseCaptureStream(client, format, framesPerBuffer, std::move(sink)));

  // Declared after capture, so on an early return this request goes first and the destructor then
  // makes its own.
  PulseClient::Request request(client);
  auto context = request.context();
  if (!context.ok()) return context.error();
  const pa_channel_map map = channelMapFor(source, sampleSpec.channels);
  pa_stream* stream = pa_stream_new(context.value(), "capture", &sampleSpec, &map);
  if (stream == nullptr) return pulseError(pa_context_errno(context.value()));
  capture->client_.mainLoopLock().assertHeld();  // the request holds it
  // Stored before connecting, so that the destructor releases the stream if a later step fails.
  capture->stream_ = stream;
  pa_stream_set_read_callback(stream, onRead, capture.get());
  pa_stream_set_state_callback(stream, onState, capture.get());

  pa_buffer_attr attributes;
  attributes.maxlength = uint32_t(-1);
  attributes.tlength = uint32_t(-1);
  attributes.prebuf = uint32_t(-1);
  attributes.minreq = uint32_t(-1);
  attributes.fragsize = uint32_t(framesPerBuffer * capture->frameBytes_);
  // Never follow the user to another source: a vanished microphone must not be silently
  // replaced, least of all by a monitor. Fragments of the size asked for, not the server's
  // default two seconds.
  const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
  if (pa_stream_connect_record(stream, source.name.c_str(), &attributes, flags) < 0) {
    return pulseError(pa_context_errno(context.value()));
  }
  // The state leaves CREATING on success and on failure alike, so the wait ends either way and the
  // next check tells them apart.
  if (auto error =
          request.wait([stream] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; })) {
    return *error;
  }
  if (pa_stream_get_state(stream) != PA_STREAM_READY) {
    return pulseError(pa_context_errno(context.value()));
  }
  return capture;
}

// The callbacks are removed first, under the main loop lock, so that none can reach this object
// afterwards. The join comes once that request has gone, so a sink still at work is not waited for
// with the lock held. This must not run inside the sink, as the capture thread cannot join itself.
PulseCaptureStream::~PulseCaptureStream() {
  {
    PulseClient::Request request(client_);
    if (stream_ != nullptr) {
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
  }
  {
    MutexLock lock(queueMutex_);
    stopping_ = true;
    ended_ = true;
  }
  queueChanged_.notify_all();
  captureThread_.join();
}

// Turns false when the server ends the stream, even if queued audio is still being delivered;
// PulseAudioEngine::start then replaces the object.
bool PulseCaptureStream::running() {
  PulseClient::Request request(client_);
  return stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void PulseCaptureStream::onRead(pa_stream*, size_t, void* userdata) {
  auto* capture = static_cast<PulseCaptureStream*>(userdata);
  capture->client_.mainLoopLock().assertHeld();
  capture->readAvailable();
}

void PulseCaptureStream::onState(pa_stream* stream, void* userdata) {
  auto* capture = static_cast<PulseCaptureStream*>(userdata);
  capture->client_.mainLoopLock().assertHeld();
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    // Nothing more will fill the last fragment: what was heard goes out as it is.
    capture->queueReceived(capture->fragmentFrames(), true);
    // Comes after the remainder is queued, because the capture thread leaves as soon as it sees
    // the end with an empty queue.
    capture->end();
  }
  // Wakes the wait in open, which looks at the state again.
  capture->client_.signal();
}

void PulseCaptureStream::readAvailable() {
  for (;;) {
    const void* data = nullptr;
    size_t bytes = 0;
    // A hole has null data but a byte count, so the test on bytes tells it from an empty buffer.
    // Both holes and data need the drop below before the next peek can move on.
    if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) break;
    if (data != nullptr) {
      const auto* first = static_cast<const uint8_t*>(data);
      received_.insert(received_.end(), first, first + bytes);
    } else {
      // A hole: audio the server lost. Silence in its place keeps the timeline.
      received_.insert(received_.end(), bytes, uint8_t{0});
    }
    pa_stream_drop(stream_);
  }
  // The server forwards audio in whatever blocks its source produces: a few milliseconds each
  // while something plays into a virtual microphone. The tap gets buffers of the fragment size
  // the server granted instead, as a hardware source delivers them.
  queueReceived(fragmentFrames(), false);
}

// Cuts received_ into buffers of `frames` frames and keeps the rest for the next call, or with
// `remainder` sends its whole frames as a shorter last buffer. With 4-byte frames and 1024 frames
// a buffer, 10000 bytes give two buffers of 4096 bytes; the other 1808 bytes wait, or go out as
// 452 frames.
void PulseCaptureStream::queueReceived(uint32_t frames, bool remainder) {
  std::vector<Captured> captured;
  size_t taken = 0;
  for (;;) {
    const size_t left = received_.size() - taken;
    const size_t bytes = frames * frameBytes_;
    if (left < bytes) {
      if (!remainder || left < frameBytes_) break;
      frames = uint32_t(left / frameBytes_);
    }
    auto buffer = PcmBuffer::make(format_, frames);
    if (!buffer) break;
    fill(*buffer, received_.data() + taken);
    // The time is the position of the buffer's first frame, so it is taken before the count moves
    // on.
    captured.push_back({std::move(buffer), AudioTime{framesReceived_}});
    framesReceived_ += frames;
    taken += frames * frameBytes_;
  }
  // Erasing once after the loop moves the leftover bytes down once, not once per buffer.
  received_.erase(received_.begin(), received_.begin() + ptrdiff_t(taken));
  if (captured.empty()) return;
  {
    MutexLock lock(queueMutex_);
    for (auto& buffer : captured) queue_.push_back(std::move(buffer));
  }
  queueChanged_.notify_one();
}

// Rounds the granted size down to whole frames: 4100 bytes at 8 bytes a frame give 512. Without
// attributes, or with less than one frame, the requested count is used, so the result is at least
// 1.
uint32_t PulseCaptureStream::fragmentFrames() const {
  const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
  const auto frames = granted != nullptr ? uint32_t(granted->fragsize / frameBytes_) : 0;
  return frames > 0 ? frames : requestedFrames_;
}

// Reads as many frames as the buffer can hold, so `bytes` must have that many; queueReceived
// checks this before it makes the buffer.
void PulseCaptureStream::fill(PcmBuffer& buffer, const uint8_t* bytes) const {
  const uint32_t frames = buffer.frameCapacity();
  if (format_.sampleFormat == SampleFormat::int16) {
    deinterleave(bytes, frames, format_.channelCount, buffer.int16ChannelData());
  } else {
    deinterleave(bytes, frames, format_.channelCount, buffer.floatChannelData());
  }
  buffer.setFrameLength(frames);
}

void PulseCaptureStream::end() {
  {
    MutexLock lock(queueMutex_);
    // Set under the mutex, so the capture thread cannot miss it between its test and its wait.
    ended_ = true;
  }
  queueChanged_.notify_all();
}

void PulseCaptureStream::deliverQueued() {
  for (;;) {
    Captured next;
    {
      MutexLock lock(queueMutex_);
      while (!stopping_ && !ended_ && queue_.empty()) lock.wait(queueChanged_);
      // What the server sent before it ended the recording is still delivered; after a stop
      // nothing is.
      if (stopping_ || queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    sink_(std::move(next.buffer), next.when);
  }
}

}  // namespace nelo
