// The converter as the analyzer session uses it: one captured buffer per conversion, then a drain
// when capture ends, and a converter that may be drained and used again.
#include <cmath>
#include <numbers>
#include <vector>

#include "contract/audio_converter_contract.h"

namespace nelo::test {
namespace {

// The target of every conversion here. convertAndDrain() reads channel 0 as float, so it relies on
// this being mono float32.
const AudioFormat kRecogniser{16000, 1, SampleFormat::float32};

// `seconds` of a tone (or of silence, at amplitude 0) in buffers of 4096 frames.
std::vector<std::shared_ptr<PcmBuffer>> toneBuffers(const AudioFormat& format, double seconds,
                                                    double amplitude) {
  std::vector<std::shared_ptr<PcmBuffer>> buffers;
  // One second at 48000 Hz makes 11 full buffers and a last one of 2944 frames, so a short buffer
  // is covered as well.
  const auto total = uint32_t(seconds * format.sampleRate);
  for (uint32_t start = 0; start < total; start += 4096) {
    const uint32_t frames = std::min(4096u, total - start);
    auto buffer = PcmBuffer::make(format, frames);
    for (uint32_t i = 0; i < frames; ++i) {
      // The phase counts from the start of the tone, not of the buffer, so the wave runs on
      // unbroken from one buffer to the next.
      const double value =
          amplitude * std::sin(2 * std::numbers::pi * 440 * (start + i) / format.sampleRate);
      // All channels carry the same wave.
      for (uint32_t c = 0; c < format.channelCount; ++c) {
        if (format.sampleFormat == SampleFormat::int16) {
          // Scaling by 32767 keeps amplitudes up to 1 within int16_t.
          buffer->int16ChannelData()[c][i] = int16_t(std::lrint(value * 32767));
        } else {
          buffer->floatChannelData()[c][i] = float(value);
        }
      }
    }
    buffer->setFrameLength(frames);
    buffers.push_back(buffer);
  }
  return buffers;
}

// Converts each buffer as the tap does (handed over once, then no data), into outputs of
// `capacity` frames, then drains until endOfStream; returns every sample produced.
std::vector<float> convertAndDrain(AudioConverter& converter,
                                   const std::vector<std::shared_ptr<PcmBuffer>>& inputs,
                                   uint32_t capacity) {
  std::vector<float> samples;
  const auto collect = [&](const PcmBuffer& output) {
    samples.insert(samples.end(), output.floatChannelData()[0],
                   output.floatChannelData()[0] + output.frameLength());
  };
  for (const auto& input : inputs) {
    // Lives outside the inner loop, so that a buffer which needs several outputs is still handed
    // over once. 4096 frames at 48 kHz become about 1365 at 16 kHz, more than one output of 700
    // can take.
    bool handed = false;
    for (;;) {
      auto output = PcmBuffer::make(converter.outputFormat(), capacity);
      MaybeError error;
      const auto status =
          converter.convert(*output, error, [&](uint32_t, ConverterInputStatus& inputStatus) {
            // The status is chosen before `handed` changes: the first request gets the buffer with
            // haveData, later ones get null with noDataNow, which means that more may follow,
            // unlike endOfStream.
            inputStatus = handed ? ConverterInputStatus::noDataNow : ConverterInputStatus::haveData;
            std::shared_ptr<const PcmBuffer> given = handed ? nullptr : input;
            handed = true;
            return given;
          });
      EXPECT_FALSE(error);
      // haveData must mean that frames came out, and inputRanDry that none did.
      EXPECT_EQ(status, output->frameLength() > 0 ? ConverterOutputStatus::haveData
                                                  : ConverterOutputStatus::inputRanDry);
      collect(*output);
      if (output->frameLength() < capacity) break;  // a full output may leave more behind
    }
  }
  for (int drains = 0;; ++drains) {
    auto tail = PcmBuffer::make(converter.outputFormat(), capacity);
    MaybeError error;
    const auto status = converter.drain(*tail, error);
    EXPECT_FALSE(error);
    // The end is reported by a call of its own that brings no frames, so there is nothing to
    // collect from it.
    if (status == ConverterOutputStatus::endOfStream) {
      EXPECT_EQ(tail->frameLength(), 0u);
      break;
    }
    EXPECT_EQ(status, ConverterOutputStatus::haveData);
    collect(*tail);
    // Keeps a converter that never reports the end from hanging the suite.
    if (drains > 10000) {
      ADD_FAILURE() << "drain never ends";
      break;
    }
  }
  return samples;
}

struct FormatCase {
  const char* what;
  AudioFormat from;
};

// The three cases call for different work: a 3:1 rate change with two channels made into one, a
// rate ratio that is not a whole number (441:160), and a change of sample type alone.
const FormatCase kFormats[] = {
    {"48 kHz stereo", {48000, 2, SampleFormat::float32}},
    {"44.1 kHz mono", {44100, 1, SampleFormat::float32}},
    {"16 kHz 16-bit, the recogniser's rate", {16000, 1, SampleFormat::int16}},
};

TEST_P(AudioConverterContract, ConvertsEveryFrameInOrderAndDrainsTheRest) {
  for (const auto& c : kFormats) {
    SCOPED_TRACE(c.what);
    auto converter = GetParam().make(c.from, kRecogniser);
    ASSERT_TRUE(converter);
    EXPECT_EQ(converter->outputFormat(), kRecogniser);
    // Small outputs, so that conversions and drains both leave frames for the next call.
    const auto samples = convertAndDrain(*converter, toneBuffers(c.from, 1.0, 0.5), 700);
    // One second has to give 16000 samples at the target rate; the 4 allow for rounding in the
    // resampler. Frames lost between calls or left behind by the drain would show up here.
    EXPECT_NEAR(double(samples.size()), 16000.0, 4.0);
    double energy = 0;
    // The mean square of a sine of amplitude 0.5 is 0.25 / 2 = 0.125. The 12000 samples from the
    // middle are 0.75 s, or 330 whole periods of 440 Hz, and leave out the edges, where a
    // resampling filter starts and ends.
    for (size_t i = 2000; i < 14000; ++i) energy += double(samples[i]) * samples[i];
    EXPECT_NEAR(energy / 12000, 0.125, 0.01) << "the tone did not come through";
  }
}

// Runs a loud tone and then silence through the same converter, with the drain at the end of the
// first run as the only thing between them.
TEST_P(AudioConverterContract, ADrainedConverterStartsAfresh) {
  for (const auto& c : kFormats) {
    SCOPED_TRACE(c.what);
    auto converter = GetParam().make(c.from, kRecogniser);
    ASSERT_TRUE(converter);
    (void)convertAndDrain(*converter, toneBuffers(c.from, 0.5, 0.9), 700);
    // Silence after the drain: nothing of the tone before it may come out again.
    const auto after = convertAndDrain(*converter, toneBuffers(c.from, 0.5, 0.0), 700);
    // Half a second at 16000 Hz: the second run must be complete too, not cut short by the first
    // one's end of stream.
    EXPECT_NEAR(double(after.size()), 8000.0, 4.0);
    float loudest = 0;
    for (const float sample : after) loudest = std::max(loudest, std::abs(sample));
    // Not exactly 0, to leave room for rounding, but far below the tone's 0.9.
    EXPECT_LT(loudest, 1e-3f) << "audio from before the drain came out after it";
  }
}

// An empty call has to report how things stand without an error or a frame: inputRanDry while more
// input may come, endOfStream when there will be none.
TEST_P(AudioConverterContract, NothingToConvertOrDrainIsNoError) {
  const AudioFormat from{48000, 1, SampleFormat::float32};
  const struct {
    const char* what;
    bool usedAndDrained;
    std::optional<ConverterInputStatus> input;  // none: drain instead
    ConverterOutputStatus expected;
  } cases[] = {
      {"drain of an unused converter", false, std::nullopt, ConverterOutputStatus::endOfStream},
      {"drain of a drained converter", true, std::nullopt, ConverterOutputStatus::endOfStream},
      {"no data now", false, ConverterInputStatus::noDataNow, ConverterOutputStatus::inputRanDry},
      {"no data now, after a drain", true, ConverterInputStatus::noDataNow,
       ConverterOutputStatus::inputRanDry},
      {"end of stream", false, ConverterInputStatus::endOfStream,
       ConverterOutputStatus::endOfStream},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto converter = GetParam().make(from, kRecogniser);
    ASSERT_TRUE(converter);
    // The drain inside convertAndDrain() runs to endOfStream, so the call under test meets a
    // converter that has already finished once.
    if (c.usedAndDrained) (void)convertAndDrain(*converter, toneBuffers(from, 0.2, 0.5), 4096);
    auto output = PcmBuffer::make(kRecogniser, 4096);
    MaybeError error;
    // This asks whether an input status is present, not which one it is. When it is, the callback
    // passes that status on with a null buffer.
    const auto status = c.input
                            ? converter->convert(*output, error,
                                                 [&](uint32_t, ConverterInputStatus& inputStatus) {
                                                   inputStatus = *c.input;
                                                   return std::shared_ptr<const PcmBuffer>();
                                                 })
                            : converter->drain(*output, error);
    EXPECT_EQ(status, c.expected);
    EXPECT_FALSE(error);
    EXPECT_EQ(output->frameLength(), 0u);
  }
}

// A refusal is a null converter. The zero rate is tried on both sides, the missing channels on the
// source.
TEST_P(AudioConverterContract, RefusesFormatsWithoutRateOrChannels) {
  EXPECT_FALSE(GetParam().make({0, 1, SampleFormat::float32}, kRecogniser));
  EXPECT_FALSE(GetParam().make({48000, 0, SampleFormat::float32}, kRecogniser));
  EXPECT_FALSE(GetParam().make({48000, 1, SampleFormat::float32}, {0, 1, SampleFormat::float32}));
}

}  // namespace
}  // namespace nelo::test
