// The converter on real speech, in the shape capture gives it: 48 kHz stereo in buffers of a
// server's fragment size, down to the recogniser's 16 kHz mono.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/soxr/soxr_converter.h"
#include "recordings.h"
#include "speech_audio.h"

namespace nelo::test {
namespace {

constexpr uint32_t kFragmentFrames = 2400;  // what the test server hands out every 50 ms

// The speech at 48 kHz in fragments, with channel 1 made from channel 0 by `right`.
std::vector<std::shared_ptr<const PcmBuffer>> stereoFragments(const std::vector<float>& speech,
                                                              float right) {
  // Upsampled in one piece, so that only the way down runs in fragments.
  const AudioFormat mono16k{kSpeechRate, 1, SampleFormat::float32};
  const AudioFormat mono48k{48000, 1, SampleFormat::float32};
  auto whole = PcmBuffer::make(mono16k, uint32_t(speech.size()));
  std::copy(speech.begin(), speech.end(), whole->floatChannelData()[0]);
  whole->setFrameLength(uint32_t(speech.size()));
  auto up = SoxrConverter::make(mono16k, mono48k);
  std::vector<float> upsampled;
  auto output = PcmBuffer::make(mono48k, 3 * uint32_t(speech.size()) + 4096);
  bool given = false;
  MaybeError error;
  up->convert(*output, error, [&](uint32_t, ConverterInputStatus& status) {
    status = given ? ConverterInputStatus::noDataNow : ConverterInputStatus::haveData;
    if (given) return std::shared_ptr<const PcmBuffer>();
    given = true;
    return std::shared_ptr<const PcmBuffer>(whole);
  });
  const float* samples = output->floatChannelData()[0];
  upsampled.assign(samples, samples + output->frameLength());
  up->drain(*output, error);
  upsampled.insert(upsampled.end(), samples, samples + output->frameLength());

  const AudioFormat stereo48k{48000, 2, SampleFormat::float32};
  std::vector<std::shared_ptr<const PcmBuffer>> fragments;
  for (size_t start = 0; start < upsampled.size(); start += kFragmentFrames) {
    const auto frames = uint32_t(std::min<size_t>(kFragmentFrames, upsampled.size() - start));
    auto fragment = PcmBuffer::make(stereo48k, frames);
    for (uint32_t i = 0; i < frames; ++i) {
      fragment->floatChannelData()[0][i] = upsampled[start + i];
      fragment->floatChannelData()[1][i] = right * upsampled[start + i];
    }
    fragment->setFrameLength(frames);
    fragments.push_back(std::move(fragment));
  }
  return fragments;
}

TEST(SoxrSpeechTest, FragmentsJoinWithoutASeamAndChannelsAreAveraged) {
  const auto speech = readSoundFile(kGoForward.file);
  const struct {
    const char* channels;
    float right;  // channel 1 as a multiple of channel 0
    double gain;  // of the mono result against the speech
  } cases[] = {
      {"both channels alike", 1.0f, 1.0},
      {"a silent right channel", 0.0f, 0.5},
      {"channels in opposite phase", -1.0f, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    const auto mono = convertToMono16k(stereoFragments(speech, c.right));
    // Resampling adds no delay and loses nothing at the end: the result lines up with the file.
    ASSERT_GE(mono.size(), speech.size());
    EXPECT_LE(mono.size(), speech.size() + 16);
    const Match match = compare(mono, 0, speech);
    EXPECT_NEAR(match.gain, c.gain, 0.005);
    if (c.gain == 1.0) {
      EXPECT_GT(match.snrDb, 40.0);
    }
  }
}

}  // namespace
}  // namespace nelo::test
