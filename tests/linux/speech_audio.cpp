#include "speech_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>

#include "platform/soxr/soxr_converter.h"

namespace nelo::test {

namespace {

// The first sample louder than a hundredth of the loudest one.
size_t onset(const std::vector<float>& samples) {
  float peak = 0;
  for (const float s : samples) peak = std::max(peak, std::fabs(s));
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) > peak / 100) return i;
  }
  return 0;
}

}  // namespace

std::vector<float> loadSpeech(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> samples;
  int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) {
    samples.push_back(float(sample) / 32768.0f);
  }
  EXPECT_FALSE(samples.empty()) << "no audio in " << path;
  return samples;
}

std::vector<float> convertToMono16k(const std::vector<std::shared_ptr<const PcmBuffer>>& buffers) {
  std::vector<float> mono;
  if (buffers.empty()) return mono;
  const AudioFormat target{kSpeechRate, 1, SampleFormat::float32};
  auto converter = SoxrConverter::make(buffers.front()->format(), target);
  EXPECT_TRUE(converter);
  if (!converter) return mono;
  auto output = PcmBuffer::make(target, 8192);
  auto take = [&] {
    const float* samples = output->floatChannelData()[0];
    mono.insert(mono.end(), samples, samples + output->frameLength());
  };
  for (const auto& buffer : buffers) {
    bool given = false;
    MaybeError error;
    converter->convert(*output, error, [&](uint32_t, ConverterInputStatus& status) {
      if (given) {
        status = ConverterInputStatus::noDataNow;
        return std::shared_ptr<const PcmBuffer>();
      }
      given = true;
      status = ConverterInputStatus::haveData;
      return buffer;
    });
    EXPECT_FALSE(error);
    take();
  }
  for (;;) {
    MaybeError error;
    converter->drain(*output, error);
    EXPECT_FALSE(error);
    if (error || output->frameLength() == 0) break;
    take();
  }
  return mono;
}

size_t alignment(const std::vector<float>& signal, const std::vector<float>& reference) {
  const auto coarse = ptrdiff_t(onset(signal)) - ptrdiff_t(onset(reference));
  const ptrdiff_t last = ptrdiff_t(signal.size()) - ptrdiff_t(reference.size());
  size_t best = 0;
  double bestScore = -1e300;
  for (ptrdiff_t offset = coarse - 400; offset <= coarse + 400; ++offset) {
    if (offset < 0 || offset > last) continue;
    double score = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
      score += double(signal[size_t(offset) + i]) * reference[i];
    }
    if (score > bestScore) {
      bestScore = score;
      best = size_t(offset);
    }
  }
  return best;
}

Match compare(const std::vector<float>& signal, size_t offset,
              const std::vector<float>& reference) {
  double cross = 0;
  double power = 0;
  double difference = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    const double s = offset + i < signal.size() ? signal[offset + i] : 0.0;
    cross += s * reference[i];
    power += double(reference[i]) * reference[i];
    difference += (s - reference[i]) * (s - reference[i]);
  }
  Match match;
  match.gain = power > 0 ? cross / power : 0;
  match.snrDb = 10 * std::log10(power / std::max(difference, 1e-30));
  return match;
}

Match bestMatch(const std::vector<std::shared_ptr<const PcmBuffer>>& buffers,
                const std::vector<float>& reference) {
  Match best;
  best.snrDb = -std::numeric_limits<double>::infinity();
  if (buffers.empty()) return best;
  std::vector<float> channel;
  for (const auto& buffer : buffers) {
    const float* samples = buffer->floatChannelData()[0];
    channel.insert(channel.end(), samples, samples + buffer->frameLength());
  }
  const AudioFormat mono{buffers.front()->format().sampleRate, 1, SampleFormat::float32};
  const auto phases = size_t(std::ceil(mono.sampleRate / kSpeechRate));
  for (size_t phase = 0; phase < phases && phase < channel.size(); ++phase) {
    // The channel from that frame on, in buffers of a capture's size.
    std::vector<std::shared_ptr<const PcmBuffer>> shifted;
    constexpr size_t kFrames = 4096;
    for (size_t start = phase; start < channel.size(); start += kFrames) {
      const auto frames = uint32_t(std::min(kFrames, channel.size() - start));
      auto buffer = PcmBuffer::make(mono, frames);
      std::copy_n(channel.begin() + ptrdiff_t(start), frames, buffer->floatChannelData()[0]);
      buffer->setFrameLength(frames);
      shifted.push_back(std::move(buffer));
    }
    const auto signal = convertToMono16k(shifted);
    if (signal.size() <= reference.size()) continue;
    const Match match = compare(signal, alignment(signal, reference), reference);
    if (match.snrDb > best.snrDb) best = match;
  }
  return best;
}

}  // namespace nelo::test
