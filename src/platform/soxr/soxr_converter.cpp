/*
 * Converts PCM buffers between sample rates and channel counts, pulling its input through a
 * callback. convert() mixes each input buffer to the target's channels as interleaved floats,
 * resamples it into pending_ and hands out as much as the output holds; the rest waits there for
 * the next call, with pendingStart_ marking what has been delivered. With equal rates there is no
 * resampler and the mixed frames go straight to pending_. After convert() reports the end of the
 * stream, drain() is called until it does so too, to fetch the tail the resampler still holds.
 */
#include "platform/soxr/soxr_converter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace nelo {

namespace {

// Maps 16-bit samples to -1 up to just under 1: -32768 becomes -1.0 and 16384 becomes 0.5.
constexpr float kInt16Scale = 32768.0f;

float sampleAt(const PcmBuffer& buffer, uint32_t channel, uint32_t frame) {
  if (const float* const* floats = buffer.floatChannelData()) return floats[channel][frame];
  return float(buffer.int16ChannelData()[channel][frame]) / kInt16Scale;
}

// The finite check is there for infinity; NaN already fails the comparison with zero.
bool usable(const AudioFormat& format) {
  return format.channelCount > 0 && format.sampleRate > 0 && std::isfinite(format.sampleRate);
}

// A resampler between the two rates, or null when it cannot be made.
soxr* makeResampler(const AudioFormat& from, const AudioFormat& to) {
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  // Created with the target's channel count, because mix() has already changed the channels when
  // frames get here.
  soxr* resampler =
      soxr_create(from.sampleRate, to.sampleRate, to.channelCount, &error, &io, &quality, nullptr);
  if (error != nullptr) {
    if (resampler != nullptr) soxr_delete(resampler);
    return nullptr;
  }
  return resampler;
}

}  // namespace

// Returns null for an unusable format or when the resampler cannot be created. The converter takes
// ownership of the resampler.
std::unique_ptr<SoxrConverter> SoxrConverter::make(const AudioFormat& from, const AudioFormat& to) {
  if (!usable(from) || !usable(to)) return nullptr;
  soxr* resampler = nullptr;
  if (from.sampleRate != to.sampleRate) {
    resampler = makeResampler(from, to);
    if (resampler == nullptr) return nullptr;
  }
  return std::unique_ptr<SoxrConverter>(new SoxrConverter(from, to, resampler));
}

SoxrConverter::SoxrConverter(const AudioFormat& from, const AudioFormat& to, soxr* resampler)
    : from_(from), to_(to), resampler_(resampler) {}

SoxrConverter::~SoxrConverter() {
  if (resampler_ != nullptr) soxr_delete(resampler_);
}

void SoxrConverter::mix(const PcmBuffer& buffer, std::vector<float>& interleaved) const {
  const uint32_t frames = buffer.frameLength();
  const uint32_t inChannels = buffer.format().channelCount;
  const uint32_t outChannels = to_.channelCount;
  interleaved.resize(size_t(frames) * outChannels);
  for (uint32_t frame = 0; frame < frames; ++frame) {
    float* out = &interleaved[size_t(frame) * outChannels];
    // Equal counts are copied channel by channel; otherwise the input is averaged, so 0.5 and 0.1
    // become 0.3 in mono. A mono input spread over two channels keeps its value in both.
    if (outChannels == inChannels) {
      for (uint32_t c = 0; c < inChannels; ++c) out[c] = sampleAt(buffer, c, frame);
    } else if (outChannels == 1) {
      float sum = 0;
      for (uint32_t c = 0; c < inChannels; ++c) sum += sampleAt(buffer, c, frame);
      out[0] = sum / float(inChannels);
    } else {
      // More or other channels: spread the average over every target channel.
      float sum = 0;
      for (uint32_t c = 0; c < inChannels; ++c) sum += sampleAt(buffer, c, frame);
      std::fill(out, out + outChannels, sum / float(inChannels));
    }
  }
}

// Appends the output for `count` interleaved frames to pending_. Null frames mean the end of the
// input and flush what the resampler holds back; without a resampler there is nothing to flush.
MaybeError SoxrConverter::resample(const float* frames, size_t count) {
  const size_t channels = to_.channelCount;
  if (resampler_ == nullptr) {
    if (frames != nullptr) pending_.insert(pending_.end(), frames, frames + count * channels);
    return std::nullopt;
  }
  const double ratio = to_.sampleRate / from_.sampleRate;
  // An estimate with some room to spare: 480 frames from 48000 to 16000 Hz give 160 + 256 = 416.
  // It need not be exact, since the loop goes round again when a chunk comes back full.
  const size_t chunk = size_t(double(count) * ratio) + 256;
  size_t consumed = 0;
  for (;;) {
    const size_t old = pending_.size();
    pending_.resize(old + chunk * channels);
    size_t used = 0;
    size_t produced = 0;
    const float* in = frames == nullptr ? nullptr : frames + consumed * channels;
    const soxr_error_t error = soxr_process(resampler_, in, count - consumed, &used,
                                            pending_.data() + old, chunk, &produced);
    // Cut back to what was really written before the error check, so that a failure leaves no
    // unfilled samples in pending_.
    pending_.resize(old + produced * channels);
    if (error != nullptr) return PlatformError{error, "soxr", 1};
    consumed += used;
    // Done when all input is in and the resampler had no more to give than there was room for.
    if (consumed >= count && produced < chunk) return std::nullopt;
  }
}

void SoxrConverter::deliver(PcmBuffer& output) {
  const size_t channels = to_.channelCount;
  const size_t available = (pending_.size() - pendingStart_) / channels;
  const size_t frames = std::min<size_t>(available, output.frameCapacity());
  const float* source = pending_.data() + pendingStart_;
  for (size_t frame = 0; frame < frames; ++frame) {
    for (size_t c = 0; c < channels; ++c) {
      const float sample = source[frame * channels + c];
      if (float* const* floats = output.floatChannelData()) {
        floats[c][frame] = sample;
      } else {
        // Full scale would overflow: 1.0 scales to 32768, one more than int16_t holds, and is
        // clamped to 32767.
        const float scaled = std::clamp(sample * kInt16Scale, -32768.0f, 32767.0f);
        output.int16ChannelData()[c][frame] = int16_t(std::lrint(scaled));
      }
    }
  }
  output.setFrameLength(uint32_t(frames));
  pendingStart_ += frames * channels;
  // Until everything is out, delivered samples stay at the front and just the start index moves
  // on, which saves shifting the rest on each call.
  if (pendingStart_ == pending_.size()) {
    pending_.clear();
    pendingStart_ = 0;
  }
}

ConverterOutputStatus SoxrConverter::convert(PcmBuffer& output, MaybeError& error,
                                             const ConverterInputBlock& input) {
  error.reset();
  if (output.format().channelCount != to_.channelCount) {
    error = PlatformError{"output buffer has the wrong format", "nelo-speech", 2};
    return ConverterOutputStatus::error;
  }
  // Stays at haveData when pending_ can already fill the output and the callback is not asked at
  // all.
  ConverterInputStatus status = ConverterInputStatus::haveData;
  // Pulls until one full output is pending. A large input buffer may bring more than that, and the
  // following calls then use up the surplus first.
  while ((pending_.size() - pendingStart_) / to_.channelCount < output.frameCapacity()) {
    const auto buffer = input(output.frameCapacity(), status);
    if (status != ConverterInputStatus::haveData || !buffer) break;
    if (buffer->format().channelCount != from_.channelCount) {
      error = PlatformError{"input buffer has the wrong format", "nelo-speech", 3};
      return ConverterOutputStatus::error;
    }
    mix(*buffer, mixed_);
    if (auto failure = resample(mixed_.data(), buffer->frameLength())) {
      error = std::move(failure);
      return ConverterOutputStatus::error;
    }
  }
  // Frames gathered before the input ran dry or ended are still handed out, so the caller has to
  // look at the frame length even with endOfStream. The loop was left early in that case, so all
  // that was pending fits.
  deliver(output);
  if (status == ConverterInputStatus::endOfStream) return ConverterOutputStatus::endOfStream;
  return output.frameLength() > 0 ? ConverterOutputStatus::haveData
                                  : ConverterOutputStatus::inputRanDry;
}

ConverterOutputStatus SoxrConverter::drain(PcmBuffer& output, MaybeError& error) {
  error.reset();
  // Flushes once earlier leftovers are gone. A tail longer than the output is spread over several
  // calls; when pending_ is empty again, the fresh resampler has nothing to give and the call
  // reports endOfStream.
  if (resampler_ != nullptr && pending_.size() == pendingStart_) {
    if (auto failure = resample(nullptr, 0)) {
      error = std::move(failure);
      return ConverterOutputStatus::error;
    }
    // A fresh resampler for what comes next: soxr_clear leaves one that has been flushed unfit
    // for more input (the next soxr_process reads out of bounds).
    if (soxr* fresh = makeResampler(from_, to_)) {
      // The old one is deleted only when its replacement exists, so resampler_ stays valid for the
      // destructor if renewal fails.
      soxr_delete(resampler_);
      resampler_ = fresh;
    } else {
      error = PlatformError{"could not renew the resampler", "soxr", 2};
      return ConverterOutputStatus::error;
    }
  }
  deliver(output);
  return output.frameLength() > 0 ? ConverterOutputStatus::haveData
                                  : ConverterOutputStatus::endOfStream;
}

}  // namespace nelo
