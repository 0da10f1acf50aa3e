/*
 * Runs the converter on synthetic audio and checks the length, quality and exact sample values of
 * what comes out. The resampling tests build a sine in buffers, push it through convert and drain,
 * and look at the joined output; one of them also scores it against the ideal sine. The tests of
 * mixing and scaling keep the rate equal on both sides, so that their results can be compared
 * sample by sample.
 */
#include "platform/soxr/soxr_converter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace nelo {
namespace {

// Converts the buffers one at a time, as the capture tap does (the buffer once, then no data),
// into outputs of the given capacity, then drains the converter; returns channel 0.
std::vector<float> convertAll(AudioConverter& converter,
                              const std::vector<std::shared_ptr<PcmBuffer>>& inputs,
                              uint32_t capacity) {
  std::vector<float> samples;
  auto collect = [&](const PcmBuffer& output) {
    samples.insert(samples.end(), output.floatChannelData()[0],
                   output.floatChannelData()[0] + output.frameLength());
  };
  // Each buffer is offered once; later calls in the inner loop answer noDataNow with a null
  // buffer, so they can only bring out frames the converter still holds.
  for (const auto& input : inputs) {
    // Call again while the output comes back full: what did not fit is still owed.
    bool handed = false;
    for (;;) {
      auto output = PcmBuffer::make(converter.outputFormat(), capacity);
      MaybeError error;
      converter.convert(*output, error, [&](uint32_t, ConverterInputStatus& status) {
        status = handed ? ConverterInputStatus::noDataNow : ConverterInputStatus::haveData;
        std::shared_ptr<const PcmBuffer> given = handed ? nullptr : input;
        handed = true;
        return given;
      });
      // EXPECT, because ASSERT returns without a value and cannot be used in a function that
      // returns samples.
      EXPECT_FALSE(error);
      collect(*output);
      // A full output may hide more frames, so only a short one ends the loop. If the last frames
      // fill it exactly, one more call returns fewer and ends it.
      if (handed && output->frameLength() < capacity) break;
    }
  }
  // Draining comes after the last input, since it delivers the tail held back by the resampler; an
  // empty output marks the end.
  for (;;) {
    auto tail = PcmBuffer::make(converter.outputFormat(), capacity);
    MaybeError error;
    converter.drain(*tail, error);
    EXPECT_FALSE(error);
    if (tail->frameLength() == 0) break;
    collect(*tail);
  }
  return samples;
}

std::vector<std::shared_ptr<PcmBuffer>> sineBuffers(const AudioFormat& format, double hz,
                                                    uint32_t totalFrames, uint32_t perBuffer) {
  std::vector<std::shared_ptr<PcmBuffer>> buffers;
  // The last buffer holds the remainder: 96000 frames in buffers of 2399 make 40 full ones and one
  // of 40 frames.
  for (uint32_t start = 0; start < totalFrames; start += perBuffer) {
    const uint32_t frames = std::min(perBuffer, totalFrames - start);
    auto buffer = PcmBuffer::make(format, frames);
    for (uint32_t i = 0; i < frames; ++i) {
      // The phase runs on from start + i, so the sine has no jump between buffers and any seam in
      // the output comes from the conversion.
      const float value =
          float(0.5 * std::sin(2 * std::numbers::pi * hz * (start + i) / format.sampleRate));
      // Every channel gets the same value, so averaging them down to mono leaves the sine
      // unchanged.
      for (uint32_t c = 0; c < format.channelCount; ++c) buffer->floatChannelData()[c][i] = value;
    }
    buffer->setFrameLength(frames);
    buffers.push_back(buffer);
  }
  return buffers;
}

// Signal-to-noise ratio of the output against the ideal sine, at the best alignment.
double snrAgainstSine(const std::vector<float>& output, double hz, double rate) {
  double best = -1e9;
  // At 440 Hz and 16 kHz a period is about 36 samples, so the lags span several periods; the score
  // therefore measures distortion, not delay.
  for (int lag = 0; lag < 200; ++lag) {
    double signal = 0, noise = 0;
    // Leaves out 1000 samples at each end, where the resampling filter runs in and out. Written as
    // a sum because size() - 1000 would wrap for a short output; with nothing to compare, best
    // stays at -1e9 and fails the test.
    for (size_t i = 1000; i + 1000 < output.size(); ++i) {
      const double ideal = 0.5 * std::sin(2 * std::numbers::pi * hz * double(int(i) + lag) / rate);
      signal += ideal * ideal;
      noise += (output[i] - ideal) * (output[i] - ideal);
    }
    // The floor on the noise avoids a division by zero for a perfect match.
    best = std::max(best, 10 * std::log10(signal / std::max(noise, 1e-20)));
  }
  return best;
}

TEST(SoxrConverter, Resamples48kStereoTo16kMonoWithoutSeamsOrLoss) {
  const AudioFormat from{48000, 2, SampleFormat::float32};
  const AudioFormat to{16000, 1, SampleFormat::float32};
  auto converter = SoxrConverter::make(from, to);
  ASSERT_TRUE(converter);
  // Odd buffer sizes, like a server that grants its own, and outputs sized as the tap sizes them.
  const auto inputs = sineBuffers(from, 440, 96000, 2399);
  // The capacity is 799 + 32 = 831 frames, a little more than one input buffer yields at a third
  // of the rate.
  const auto output = convertAll(*converter, inputs, uint32_t(2399 / 3.0) + 32);
  EXPECT_NEAR(double(output.size()), 32000.0, 4.0);
  // 40 dB means noise power below a ten-thousandth of the signal's, about 1 % in amplitude.
  EXPECT_GT(snrAgainstSine(output, 440, 16000), 40.0);
}

TEST(SoxrConverter, KeepsWhatDoesNotFitForTheNextCall) {
  const AudioFormat from{44100, 1, SampleFormat::float32};
  const AudioFormat to{16000, 1, SampleFormat::float32};
  auto converter = SoxrConverter::make(from, to);
  ASSERT_TRUE(converter);
  // A full buffer of 4096 frames yields about 1486 at 16 kHz, so an output of 100 takes many
  // calls; dropping the excess would leave far fewer than 16000.
  const auto output = convertAll(*converter, sineBuffers(from, 300, 44100, 4096), 100);
  EXPECT_NEAR(double(output.size()), 16000.0, 4.0);
}

TEST(SoxrConverter, AveragesChannelsAndScales16BitSamples) {
  const AudioFormat stereo{16000, 2, SampleFormat::float32};
  const AudioFormat ints{16000, 2, SampleFormat::int16};
  const AudioFormat mono{16000, 1, SampleFormat::float32};

  auto floats = PcmBuffer::make(stereo, 10);
  std::fill_n(floats->floatChannelData()[0], 10, 0.4f);
  std::fill_n(floats->floatChannelData()[1], 10, 0.2f);
  floats->setFrameLength(10);
  auto converter = SoxrConverter::make(stereo, mono);
  const auto averaged = convertAll(*converter, {floats}, 64);
  // With equal rates the count is exact, 10 in and 10 out, with no tolerance.
  ASSERT_EQ(averaged.size(), 10u);
  EXPECT_FLOAT_EQ(averaged[5], 0.3f);

  auto integers = PcmBuffer::make(ints, 10);
  std::fill_n(integers->int16ChannelData()[0], 10, int16_t{16384});
  // The opposite sign shows that two channels into two are not mixed: an average would give 0
  // instead of 16384 / 32768 = 0.5.
  std::fill_n(integers->int16ChannelData()[1], 10, int16_t{-16384});
  integers->setFrameLength(10);
  auto intConverter = SoxrConverter::make(ints, AudioFormat{16000, 2, SampleFormat::float32});
  const auto scaled = convertAll(*intConverter, {integers}, 64);
  ASSERT_EQ(scaled.size(), 10u);
  EXPECT_FLOAT_EQ(scaled[0], 0.5f);

  // One channel into two, each getting it, as 16-bit samples clipped at full scale.
  auto loud = PcmBuffer::make(mono, 3);
  const float samples[] = {0.5f, 1.5f, -2.0f};
  std::copy(std::begin(samples), std::end(samples), loud->floatChannelData()[0]);
  loud->setFrameLength(3);
  const AudioFormat intStereo{16000, 2, SampleFormat::int16};
  auto spreader = SoxrConverter::make(mono, intStereo);
  auto spread = PcmBuffer::make(intStereo, 8);
  MaybeError error;
  bool handed = false;
  // Called directly because convertAll reads float samples and this output is 16-bit. Room for 8
  // frames takes all 3 in one call.
  spreader->convert(*spread, error, [&](uint32_t, ConverterInputStatus& status) {
    status = handed ? ConverterInputStatus::noDataNow : ConverterInputStatus::haveData;
    std::shared_ptr<const PcmBuffer> given = handed ? nullptr : loud;
    handed = true;
    return given;
  });
  EXPECT_FALSE(error);
  ASSERT_EQ(spread->frameLength(), 3u);
  for (uint32_t channel = 0; channel < 2; ++channel) {
    const int16_t* got = spread->int16ChannelData()[channel];
    // 0.5 * 32768 is 16384, while 1.5 and -2.0 would leave the 16-bit range and stop at its ends
    // instead of wrapping.
    EXPECT_EQ(std::vector<int16_t>(got, got + 3), (std::vector<int16_t>{16384, 32767, -32768}));
  }
}

TEST(SoxrConverter, RefusesFormatsWithoutRateOrChannels) {
  EXPECT_FALSE(SoxrConverter::make({0, 1}, {16000, 1}));
  EXPECT_FALSE(SoxrConverter::make({48000, 0}, {16000, 1}));
  // NaN compares false with everything, so a plain "rate <= 0" test would let it through.
  EXPECT_FALSE(SoxrConverter::make({48000, 1}, {std::nan(""), 1}));
}

}  // namespace
}  // namespace nelo
