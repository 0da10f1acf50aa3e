// What a captured buffer costs on the capture thread before the recogniser sees it: the level
// of channel 0, and the conversion from the virtual microphone's 48 kHz stereo to the
// recogniser's 16 kHz mono. Buffers of 2400 frames are what the server hands out; 4096 is what
// the sessions ask for.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "audio/level_meter.h"
#include "platform/soxr/soxr_converter.h"

namespace nelo {
namespace {

const AudioFormat kCaptured{48000, 2, SampleFormat::float32};
const AudioFormat kRecogniser{16000, 1, SampleFormat::float32};
constexpr int kDistinctBuffers = 16;

// A voice-like signal (a few harmonics under a syllable-rate envelope), so that the resampler
// works on audio rather than on silence.
std::vector<std::shared_ptr<const PcmBuffer>> capturedBuffers(uint32_t frames) {
  std::vector<std::shared_ptr<const PcmBuffer>> buffers;
  uint64_t t = 0;
  for (int i = 0; i < kDistinctBuffers; ++i) {
    auto buffer = PcmBuffer::make(kCaptured, frames);
    for (uint32_t frame = 0; frame < frames; ++frame, ++t) {
      const double seconds = double(t) / kCaptured.sampleRate;
      const double envelope = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4 * seconds);
      double sample = 0;
      for (int harmonic = 1; harmonic <= 5; ++harmonic) {
        sample += std::sin(2 * std::numbers::pi * 140 * harmonic * seconds) / harmonic;
      }
      const auto value = float(0.2 * envelope * sample);
      buffer->floatChannelData()[0][frame] = value;
      buffer->floatChannelData()[1][frame] = 0.8f * value;
    }
    buffer->setFrameLength(frames);
    buffers.push_back(std::move(buffer));
  }
  return buffers;
}

// One buffer through the converter, as the analyzer session hands it over: the buffer once,
// then no more data for now.
void convert(AudioConverter& converter, PcmBuffer& output,
             const std::shared_ptr<const PcmBuffer>& buffer) {
  bool given = false;
  MaybeError error;
  converter.convert(output, error, [&](uint32_t, ConverterInputStatus& status) {
    status = given ? ConverterInputStatus::noDataNow : ConverterInputStatus::haveData;
    if (given) return std::shared_ptr<const PcmBuffer>();
    given = true;
    return buffer;
  });
  benchmark::DoNotOptimize(output.frameLength());
}

void countFrames(benchmark::State& state, uint32_t frames) {
  const auto total = double(state.iterations()) * frames;
  state.SetItemsProcessed(int64_t(total));
  // Seconds per frame; the report shows it with an SI prefix, "n" for nanoseconds.
  state.counters["per_frame"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AudioLevel(benchmark::State& state) {
  const auto frames = uint32_t(state.range(0));
  const auto buffers = capturedBuffers(frames);
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(audioLevel(*buffers[next]));
    next = (next + 1) % buffers.size();
  }
  countFrames(state, frames);
}

void BM_Convert48kStereoTo16kMono(benchmark::State& state) {
  const auto frames = uint32_t(state.range(0));
  const auto buffers = capturedBuffers(frames);
  auto converter = SoxrConverter::make(kCaptured, kRecogniser);
  auto output = PcmBuffer::make(kRecogniser, frames);
  size_t next = 0;
  for (auto _ : state) {
    convert(*converter, *output, buffers[next]);
    next = (next + 1) % buffers.size();
  }
  countFrames(state, frames);
}

void BM_CapturePath(benchmark::State& state) {
  const auto frames = uint32_t(state.range(0));
  const auto buffers = capturedBuffers(frames);
  auto converter = SoxrConverter::make(kCaptured, kRecogniser);
  auto output = PcmBuffer::make(kRecogniser, frames);
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(audioLevel(*buffers[next]));
    convert(*converter, *output, buffers[next]);
    next = (next + 1) % buffers.size();
  }
  countFrames(state, frames);
}

BENCHMARK(BM_AudioLevel)->Arg(960)->Arg(2400)->Arg(4096);
BENCHMARK(BM_Convert48kStereoTo16kMono)->Arg(960)->Arg(2400)->Arg(4096);
BENCHMARK(BM_CapturePath)->Arg(960)->Arg(2400)->Arg(4096);

}  // namespace
}  // namespace nelo

BENCHMARK_MAIN();
