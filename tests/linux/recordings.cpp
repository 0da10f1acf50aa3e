/*
 * Reads and writes the tests' sound files through libsndfile; both readers share one template and
 * differ only in sample type and the libsndfile read call passed in.
 */
#include "recordings.h"

#include <gtest/gtest.h>
#include <sndfile.h>

namespace nelo::test {

namespace {

// Reads the whole recording as samples of type T, checking that it is 16 kHz mono.
template <typename T, typename Read>
std::vector<T> readAll(const std::filesystem::path& file, Read read) {
  // An absolute file replaces the folder.
  const std::filesystem::path path = std::filesystem::path(kTestData) / file;
  SF_INFO info{};
  // A raw file has no header for sf_open to fill info from, so the layout must be set beforehand.
  if (path.extension() == ".raw") {
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
  }
  SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
  if (!sound) {
    // With no handle to ask, the null argument fetches the error of the failed open.
    ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
    return {};
  }
  EXPECT_EQ(info.samplerate, 16000) << path;
  EXPECT_EQ(info.channels, 1) << path;
  std::vector<T> samples(size_t(info.frames));
  // Cuts the vector to the frames actually read, so a short read leaves no trailing zeros.
  samples.resize(size_t(read(sound, samples.data(), info.frames)));
  sf_close(sound);
  return samples;
}

}  // namespace

std::vector<int16_t> readSamples(const std::filesystem::path& file) {
  return readAll<int16_t>(file, sf_readf_short);
}

void writeSamples(const std::filesystem::path& file, const std::vector<int16_t>& samples) {
  SF_INFO info{};
  info.samplerate = 16000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sound, nullptr) << file;
  sf_writef_short(sound, samples.data(), sf_count_t(samples.size()));
  sf_close(sound);
}

std::vector<float> readSoundFile(const std::filesystem::path& file) {
  return readAll<float>(file, sf_readf_float);
}

}  // namespace nelo::test
