#include "platform/linux/pocketsphinx/pocketsphinx_request.h"

namespace nelo {

namespace {

// Room beyond the frames a buffer converts to, so that one call takes all of it in.
constexpr uint32_t kSlackFrames = 64;

}  // namespace

void PocketSphinxRequest::setShouldReportPartialResults(bool value) {
  MutexLock guard(mutex_);
  reportsPartialResults_ = value;
}

void PocketSphinxRequest::setContextualStrings(std::vector<std::string> strings) {
  MutexLock guard(mutex_);
  contextualStrings_ = std::move(strings);
}

bool PocketSphinxRequest::shouldReportPartialResults() {
  MutexLock guard(mutex_);
  return reportsPartialResults_;
}

std::vector<std::string> PocketSphinxRequest::contextualStrings() {
  MutexLock guard(mutex_);
  return contextualStrings_;
}

void PocketSphinxRequest::append(std::shared_ptr<const PcmBuffer> buffer) {
  MutexLock guard(mutex_);
  if (ended_ || !buffer || buffer->frameLength() == 0) return;
  const AudioFormat& format = buffer->format();
  if (!converter_ || !(convertedFrom_ == format)) {
    converter_ = SoxrConverter::make(format, kDecoderFormat);
    convertedFrom_ = format;
    if (!converter_) return;
  }
  const double frames =
      double(buffer->frameLength()) * kDecoderFormat.sampleRate / format.sampleRate;
  if (!(frames < double(UINT32_MAX - kSlackFrames))) return;
  const auto converted = PcmBuffer::make(kDecoderFormat, uint32_t(frames) + kSlackFrames);
  if (!converted) return;
  bool handedOver = false;
  MaybeError error;
  converter_->convert(*converted, error, [&](uint32_t, ConverterInputStatus& status) {
    status = handedOver ? ConverterInputStatus::noDataNow : ConverterInputStatus::haveData;
    const bool first = !handedOver;
    handedOver = true;
    return first ? buffer : nullptr;
  });
  if (!error && converted->frameLength() > 0) stream_->yield(converted);
}

void PocketSphinxRequest::endAudio() {
  MutexLock guard(mutex_);
  if (ended_) return;
  ended_ = true;
  // The resampler holds back a few milliseconds: the end of the last word.
  while (converter_) {
    const auto tail = PcmBuffer::make(kDecoderFormat, 4096);
    MaybeError error;
    converter_->drain(*tail, error);
    if (error || tail->frameLength() == 0) break;
    stream_->yield(tail);
  }
  // The analysis ends by itself once it has decoded the rest.
  stream_->finish();
}

}  // namespace nelo
