/*
 * Keeps captured audio in memory and turns it into a WAV file afterwards. The tap appends shared
 * buffers under a lock while capture runs, and write() later pulls them through a converter one at
 * a time. Call start(), stop() and write() in that order: the input format noted at start is what
 * the converter is built from.
 */
#include "record/capture_recorder.h"

#include <sndfile.h>

#include "session/capture_start.h"

namespace nelo {

namespace {

constexpr AudioFormat kRecognitionFormat{16000, 1, SampleFormat::float32};

}  // namespace

CaptureRecorder::CaptureRecorder(Platform& platform, DictationOutlet& outlet,
                                 std::optional<std::string> deviceUID)
    : platform_(platform),
      deviceUID_(std::move(deviceUID)),
      engine_(platform.makeAudioEngine()),
      meter_(platform.wallClock(), outlet) {}

MaybeError CaptureRecorder::start() {
  const auto started = startCapture(
      platform_.audioHardware(), *engine_, deviceUID_,
      [this](const AudioFormat& input) -> Expected<std::optional<TapBlock>> {
        if (input.sampleRate <= 0) return PlatformError{"no usable audio input"};
        captured_ = input;
        return std::optional<TapBlock>(
            [this](std::shared_ptr<const PcmBuffer> buffer, AudioTime) { tapCallback(buffer); });
      },
      [] { return false; });
  if (!started.ok()) return started.error();
  return std::nullopt;
}

void CaptureRecorder::tapCallback(const std::shared_ptr<const PcmBuffer>& buffer) {
  meter_.report(*buffer);
  MutexLock guard(buffersLock_);
  buffers_.push_back(buffer);
}

// Not to be called from the tap, since removeTap() waits out a tap call in progress.
void CaptureRecorder::stop() {
  engine_->stop();
  engine_->inputNode().removeTap(0);
}

Expected<double> CaptureRecorder::write(const std::string& file) {
  std::vector<std::shared_ptr<const PcmBuffer>> buffers;
  {
    MutexLock guard(buffersLock_);
    // Swapping empties the member and keeps the lock short, so conversion runs without it; a
    // second write() would find no earlier audio.
    buffers.swap(buffers_);
  }
  auto converter = platform_.makeAudioConverter(captured_, kRecognitionFormat);
  auto output = PcmBuffer::make(kRecognitionFormat, 4096);
  if (!converter || !output) return PlatformError{"the captured audio cannot be converted"};

  SF_INFO info{};
  info.samplerate = int(kRecognitionFormat.sampleRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
  if (!sound) return PlatformError{"cannot write " + file + ": " + sf_strerror(nullptr)};
  sf_count_t frames = 0;
  auto take = [&] {
    frames += sf_writef_float(sound, output->floatChannelData()[0], output->frameLength());
  };
  MaybeError error;
  size_t next = 0;
  for (;;) {
    const auto status =
        converter->convert(*output, error, [&](uint32_t, ConverterInputStatus& inputStatus) {
          // With two buffers, the first two requests hand over 0 and 1, and the third reports
          // noDataNow.
          if (next == buffers.size()) {
            inputStatus = ConverterInputStatus::noDataNow;
            return std::shared_ptr<const PcmBuffer>();
          }
          inputStatus = ConverterInputStatus::haveData;
          return buffers[next++];
        });
    if (status == ConverterOutputStatus::error) break;
    if (status == ConverterOutputStatus::haveData) take();
    // Having handed over the last buffer is not enough to stop: while output still comes, the
    // converter is asked again.
    if (status != ConverterOutputStatus::haveData && next == buffers.size()) break;
  }
  while (!error && converter->drain(*output, error) == ConverterOutputStatus::haveData) take();
  sf_close(sound);
  if (error) return *error;
  // Counted in output frames: 40000 frames give 2.5 seconds.
  return double(frames) / kRecognitionFormat.sampleRate;
}

}  // namespace nelo
