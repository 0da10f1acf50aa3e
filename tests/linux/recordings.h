#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/analyzer_input_stream.h"
#include "platform/pcm_buffer.h"

namespace nelo::test {

// Debian's pocketsphinx-testdata: 16 kHz mono 16-bit recordings with what is said in them.
inline const std::string kTestData = "/usr/share/pocketsphinx/test/data";

struct Recording {
  std::string file;  // under kTestData
  std::string reference;
};

inline const Recording kGoForward{"goforward.raw", "go forward ten meters"};
// What the product writes for it.
inline const std::string kGoForwardText = "Go forward 10 meters";

// Far beyond decoding any of these recordings: only a hang reaches it.
inline constexpr std::chrono::seconds kHangBound{120};

inline const std::vector<Recording>& libriVox() {
  static const std::vector<Recording> recordings{
      {"librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
       "and mister john dashwood had then leisure to consider how much there might be "
       "prudently in his power to do for them"},
      {"librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
       "he was not an ill disposed young man"},
      {"librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
       "unless to be rather cold hearted and rather selfish is to be ill disposed"},
      {"librivox/sense_and_sensibility_01_austen_64kb-0920.wav",
       "had he married a more a amiable woman he might have been made still more respectable "
       "than he was"},
      {"librivox/sense_and_sensibility_01_austen_64kb-0930.wav",
       "he might even have been made amiable himself"},
  };
  return recordings;
}

// The samples of a recording, a relative path taken under kTestData: a headerless ".raw" file
// holds 16 kHz mono 16-bit samples, any other file says what it holds in its header and must be
// 16 kHz mono.
std::vector<int16_t> readSamples(const std::filesystem::path& file);

// Writes 16 kHz mono 16-bit samples as a WAV file, as the engine's capture keeps a reading.
void writeSamples(const std::filesystem::path& file, const std::vector<int16_t>& samples);

// The same samples scaled to [-1, 1).
std::vector<float> readSoundFile(const std::filesystem::path& file);

inline std::vector<int16_t> silence(double seconds) {
  return std::vector<int16_t>(size_t(seconds * 16000), 0);
}

// The samples as the session hands them on: 50 ms buffers of 16 kHz mono floats.
inline std::vector<std::shared_ptr<PcmBuffer>> buffersOf(const std::vector<int16_t>& samples) {
  constexpr size_t kFrames = 800;
  std::vector<std::shared_ptr<PcmBuffer>> buffers;
  for (size_t at = 0; at < samples.size(); at += kFrames) {
    const size_t count = std::min(kFrames, samples.size() - at);
    auto buffer = PcmBuffer::make({16000, 1, SampleFormat::float32}, uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
      buffer->floatChannelData()[0][i] = float(samples[at + i]) / 32768.0f;
    }
    buffer->setFrameLength(uint32_t(count));
    buffers.push_back(std::move(buffer));
  }
  return buffers;
}

// Queues the samples as the session does.
inline void feed(AnalyzerInputStream& stream, const std::vector<int16_t>& samples) {
  for (auto& buffer : buffersOf(samples)) stream.yield(std::move(buffer));
}

}  // namespace nelo::test
