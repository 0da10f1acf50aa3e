// How long a sound takes from entering the virtual microphone to the tap call that carries it.
//
// A playback stream into the FEED sink writes silence in 5 ms chunks and, every 300-350 ms, a
// click; the engine captures VMIC (FEED's monitor, remapped) with a tap that notes when each
// click arrives. A click enters the microphone when the sink plays it: the time of its write
// plus what the playback stream reports as still to be played before it. The time from the
// write itself is printed too: an upper bound that adds the playback stream's own buffer.
//
// The playback stream asks for 10 ms of latency, which keeps that estimate close: the sink renders
// in small blocks, just ahead of playing them. (With a larger playback latency the sink renders
// far ahead and the estimate runs early.) The capture buffers are then small too; an idle
// virtual microphone hands out 50 ms at a time (a real one whatever its driver makes of the
// 4096 frames we ask for), and a sound waits in the source for up to one buffer.
//
//   eval "$(scripts/pulse-test-server.sh start)"
//   build/bench/audio/tap-latency [clicks]      (default 100)
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/linux/pulse/pulse_audio.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kChunkFrames = kRate / 200;  // 5 ms
constexpr int kClickFrames = 8;
constexpr float kClickThreshold = 0.5f;

// Notes when each click reaches the tap: the first call whose buffer holds one after a call
// whose buffer held none.
class ClickEar {
 public:
  void hear(const nelo::PcmBuffer& buffer) {
    const auto now = Clock::now();
    const float* samples = buffer.floatChannelData()[0];
    const bool click = std::any_of(samples, samples + buffer.frameLength(),
                                   [](float s) { return std::fabs(s) > kClickThreshold; });
    std::lock_guard lock(mutex_);
    if (click && !previousHadClick_) arrivals_.push_back(now);
    previousHadClick_ = click;
    sizes_.push_back(buffer.frameLength());
  }
  std::vector<Clock::time_point> arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }
  // The median size of the buffers the tap received.
  uint32_t typicalFrames() {
    std::lock_guard lock(mutex_);
    if (sizes_.empty()) return 0;
    std::vector<uint32_t> sorted = sizes_;
    std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(sorted.size() / 2), sorted.end());
    return sorted[sorted.size() / 2];
  }

 private:
  std::mutex mutex_;
  std::vector<Clock::time_point> arrivals_;
  bool previousHadClick_ = false;
  std::vector<uint32_t> sizes_;
};

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int clicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

  auto engine = nelo::makePulseAudioEngine();
  const nelo::AudioFormat format = engine->inputNode().outputFormat(0);
  if (!(format.sampleRate > 0)) {
    std::fprintf(stderr, "tap-latency: no capture source (is PULSE_SERVER set?)\n");
    return 1;
  }
  ClickEar ear;
  engine->inputNode().installTap(
      0, 4096, format, [&ear](std::shared_ptr<const nelo::PcmBuffer> buffer, nelo::AudioTime) {
        ear.hear(*buffer);
      });
  engine->prepare();
  if (const auto error = engine->start()) {
    std::fprintf(stderr, "tap-latency: %s\n", error->localizedDescription.c_str());
    return 1;
  }

  const pa_sample_spec sampleSpec{PA_SAMPLE_S16LE, kRate, 2};
  pa_buffer_attr attributes{};
  attributes.maxlength = uint32_t(-1);
  attributes.tlength = uint32_t(pa_usec_to_bytes(10000, &sampleSpec));
  attributes.prebuf = uint32_t(-1);
  attributes.minreq = uint32_t(-1);
  attributes.fragsize = uint32_t(-1);
  int error = 0;
  pa_simple* player = pa_simple_new(nullptr, "nelo tap-latency", PA_STREAM_PLAYBACK, "FEED",
                                    "clicks", &sampleSpec, nullptr, &attributes, &error);
  if (player == nullptr) {
    std::fprintf(stderr, "tap-latency: cannot play into FEED: %s\n", pa_strerror(error));
    return 1;
  }

  std::vector<int16_t> silence(kChunkFrames * 2, 0);
  std::vector<int16_t> click = silence;
  std::fill(click.begin(), click.begin() + 2 * kClickFrames, int16_t(29000));
  const auto chunkDuration = std::chrono::microseconds(1000000 * kChunkFrames / kRate);
  auto write = [&](const std::vector<int16_t>& chunk) {
    if (pa_simple_write(player, chunk.data(), chunk.size() * sizeof(int16_t), &error) < 0) {
      std::fprintf(stderr, "tap-latency: playback failed: %s\n", pa_strerror(error));
      std::exit(1);
    }
  };

  std::srand(1);
  std::vector<Clock::time_point> entries;
  std::vector<Clock::time_point> writes;
  for (int chunk = 0; chunk < 100; ++chunk) write(silence);  // let both streams settle
  for (int i = 0; i < clicks; ++i) {
    write(click);
    const auto written = Clock::now();
    writes.push_back(written);
    const pa_usec_t ahead = pa_simple_get_latency(player, &error);
    // The click is the first sample of the chunk just written; the reported latency runs to
    // the chunk's end.
    entries.push_back(written + std::chrono::microseconds(ahead) - chunkDuration);
    const int gap = 60 + std::rand() % 10;  // 300-350 ms, off the capture's 50 ms beat
    for (int chunk = 0; chunk < gap; ++chunk) write(silence);
  }
  for (int chunk = 0; chunk < 100; ++chunk) write(silence);
  pa_simple_drain(player, &error);
  pa_simple_free(player);
  engine->inputNode().removeTap(0);
  engine->stop();

  const auto arrivals = ear.arrivals();
  if (arrivals.size() != entries.size()) {
    std::fprintf(stderr, "tap-latency: %zu clicks played, %zu heard\n", entries.size(),
                 arrivals.size());
    return 1;
  }
  const auto report = [&](const char* what, const std::vector<Clock::time_point>& starts) {
    std::vector<double> latencies;
    for (size_t i = 0; i < starts.size(); ++i) {
      latencies.push_back(milliseconds(arrivals[i] - starts[i]));
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double quantile) {
      return latencies[size_t(quantile * double(latencies.size() - 1) + 0.5)];
    };
    std::printf("%s: median %.1f ms, p90 %.1f ms, worst %.1f ms, best %.1f ms\n", what, at(0.5),
                at(0.9), latencies.back(), latencies.front());
  };
  const uint32_t frames = ear.typicalFrames();
  std::printf("clicks: %zu, capture buffers of typically %u frames (%.1f ms)\n", entries.size(),
              frames, 1000.0 * frames / format.sampleRate);
  report("virtual microphone to tap", entries);
  report("write into the sink to tap", writes);
  return 0;
}
