/*
 * Checks how a buffer of samples becomes a level from 0 to 1, and how often that level is sent
 * out. The conversion is tested directly on a table of buffers. For the timing, a clock set by
 * hand replaces the real one, so no test has to wait: reportedAt moves the clock, hands the meter
 * a buffer and looks whether the outlet gained an event. The timing tests then compare the clock
 * readings that led to a report.
 */
#include "audio/level_meter.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "support/recording_outlet.h"

namespace nelo {
namespace {

std::shared_ptr<PcmBuffer> constantBuffer(float value, uint32_t frames = 4096,
                                          uint32_t channels = 1) {
  auto buffer = PcmBuffer::make({48000, channels, SampleFormat::float32}, frames);
  for (uint32_t c = 0; c < channels; ++c) {
    std::fill_n(buffer->floatChannelData()[c], frames, value);
  }
  buffer->setFrameLength(frames);
  return buffer;
}

TEST(AudioLevel, MapsTheRmsOfChannelZeroFromMinus50To0Dbfs) {
  struct Case {
    const char* what;
    std::shared_ptr<PcmBuffer> buffer;
    double level;
    double tolerance;
  };
  auto sine = constantBuffer(0, 48000);
  // 440 whole cycles fit in the 48000 frames, so the RMS is that of a pure sine, 0.7071 or -3.01
  // dBFS.
  for (uint32_t i = 0; i < 48000; ++i) {
    sine->floatChannelData()[0][i] = float(std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
  }
  auto secondChannelOnly = constantBuffer(0, 4096, 2);
  std::fill_n(secondChannelOnly->floatChannelData()[1], 4096, 0.5f);
  auto integers = PcmBuffer::make({48000, 1, SampleFormat::int16}, 4096);
  std::fill_n(integers->int16ChannelData()[0], 4096, int16_t{16000});
  integers->setFrameLength(4096);
  // The samples of 0.5 stay in the buffer; only the length says that none count.
  auto empty = constantBuffer(0.5f);
  empty->setFrameLength(0);

  const std::vector<Case> cases = {
      {"silence", constantBuffer(0), 0, 0},
      {"constant 0.1 (-20 dBFS)", constantBuffer(0.1f), 0.6, 1e-4},
      {"constant 0.5", constantBuffer(0.5f), 0.8796, 1e-4},
      {"full scale", constantBuffer(1.0f), 1.0, 0},
      {"full-scale sine", sine, 0.9398, 1e-4},
      {"above full scale", constantBuffer(2.0f), 1.0, 0},
      {"-60 dBFS", constantBuffer(0.001f), 0, 0},
      {"signal on channel 1 only", secondChannelOnly, 0, 0},
      {"16-bit samples", integers, 0, 0},
      {"no frames", empty, 0, 0},
      {"not a number", constantBuffer(std::nanf("")), 0, 0},
  };
  // A tolerance of 0 asks for the exact value. A level that is not a number would fail here, as no
  // comparison with it holds.
  for (const auto& c : cases) EXPECT_NEAR(audioLevel(*c.buffer), c.level, c.tolerance) << c.what;
}

class SteppedClock : public WallClock {
 public:
  double now() override { return time; }
  double time = 1'000'000;
};

// Feeds one buffer at each of the given clock readings and returns the readings at which a
// level was reported.
std::vector<double> reportedAt(const std::vector<double>& readings) {
  SteppedClock clock;
  test::RecordingOutlet outlet;
  LevelMeter meter(clock, outlet);
  const auto buffer = constantBuffer(0.1f);
  std::vector<double> reported;
  size_t seen = 0;
  for (const double reading : readings) {
    // The clock must be set before the report, which is judged by this reading.
    clock.time = reading;
    meter.report(*buffer);
    // The outlet keeps all events so far, so a report shows as a longer list, and by one event at
    // most.
    const auto events = outlet.events();
    if (events.size() == seen) continue;
    EXPECT_EQ(events.size(), seen + 1);
    seen = events.size();
    EXPECT_EQ(events.back()["type"], "level");
    EXPECT_NEAR(events.back()["value"].get<double>(), 0.6, 1e-4);
    reported.push_back(reading);
  }
  return reported;
}

TEST(LevelMeter, ReportsAtMostTenTimesASecond) {
  // Buffers every 40 ms: the 1st, 4th, 7th ... are reported (120 ms apart).
  std::vector<double> every40ms;
  for (int i = 0; i < 10; ++i) every40ms.push_back(i * 0.040);
  EXPECT_EQ(reportedAt(every40ms), (std::vector<double>{0, 0.12, 0.24, 0.36}));
  // Far apart: every one.
  EXPECT_EQ(reportedAt({5, 5.25, 5.5}), (std::vector<double>{5, 5.25, 5.5}));
  // Exactly 0.1 s counts: these readings differ by exactly the double 0.1.
  EXPECT_EQ(reportedAt({0, 0.1, 0.2}), (std::vector<double>{0, 0.1, 0.2}));
  EXPECT_EQ(reportedAt({0.5, 0.625, 0.75}).size(), 3u);
}

// A reading of 50 or 60 must not become the time of the last report: otherwise 100.05 would be
// reported too, though it is only 0.05 s after 100.
TEST(LevelMeter, WaitsOutAClockThatStepsBack) {
  // After a step back, nothing until the clock passes the last report plus 0.1 s again.
  EXPECT_EQ(reportedAt({100, 50, 60, 100.05, 100.125}), (std::vector<double>{100, 100.125}));
}

}  // namespace
}  // namespace nelo
