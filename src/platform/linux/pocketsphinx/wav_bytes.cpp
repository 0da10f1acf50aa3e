/*
 * Converts between samples and WAV bytes by giving libsndfile callbacks that work on a string
 * instead of a disk file. Both directions open a sound on a local MemoryFile, which reaches the
 * callbacks as their data pointer and so has to outlive the sound. Reads, writes and seeks share
 * its one position. A failed open or a short transfer gives no value.
 */
#include "platform/linux/pocketsphinx/wav_bytes.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>

namespace nelo {

namespace {

constexpr int kWavSampleRate = 16000;

// A file in memory for libsndfile's virtual I/O: a writer grows `bytes`, a reader reads them.
struct MemoryFile {
  std::string bytes;
  sf_count_t position = 0;
};

sf_count_t memoryLength(void* data) {
  return sf_count_t(static_cast<MemoryFile*>(data)->bytes.size());
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* data) {
  auto* file = static_cast<MemoryFile*>(data);
  const sf_count_t base = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? file->position
                                               : sf_count_t(file->bytes.size());
  file->position = std::max<sf_count_t>(0, base + offset);
  return file->position;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* data) {
  auto* file = static_cast<MemoryFile*>(data);
  const sf_count_t left = sf_count_t(file->bytes.size()) - file->position;
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
  std::copy_n(file->bytes.data() + file->position, n, static_cast<char*>(out));
  file->position += n;
  return n;
}

sf_count_t memoryWrite(const void* in, sf_count_t count, void* data) {
  auto* file = static_cast<MemoryFile*>(data);
  const size_t end = size_t(file->position + count);
  // Grows only past the old end: after a seek back to 0 in 1044 bytes, writing 44 replaces the
  // header and keeps the rest.
  if (file->bytes.size() < end) file->bytes.resize(end);
  std::copy_n(static_cast<const char*>(in), count, file->bytes.data() + file->position);
  file->position += count;
  return count;
}

sf_count_t memoryTell(void* data) {
  return static_cast<MemoryFile*>(data)->position;
}

SF_VIRTUAL_IO memoryIo() {
  return SF_VIRTUAL_IO{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
}

}  // namespace

std::optional<std::string> wavBytes(std::span<const int16_t> samples) {
  SF_INFO info{};
  info.samplerate = kWavSampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SF_VIRTUAL_IO io = memoryIo();
  MemoryFile file;
  SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!sound) return std::nullopt;
  const auto written = sf_writef_short(sound, samples.data(), sf_count_t(samples.size()));
  // Closing comes first in the test so that it runs even after a short write; it also completes
  // the header, so the bytes are taken only afterwards.
  if (sf_close(sound) != 0 || written != sf_count_t(samples.size())) return std::nullopt;
  return std::move(file.bytes);
}

std::optional<std::vector<int16_t>> wavSamples(std::string_view bytes) {
  SF_INFO info{};
  SF_VIRTUAL_IO io = memoryIo();
  MemoryFile file{std::string(bytes), 0};
  SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sound) return std::nullopt;
  std::vector<int16_t> samples(size_t(std::max<sf_count_t>(0, info.frames)));
  const bool fits = info.samplerate == kWavSampleRate && info.channels == 1;
  // The buffer has one value per frame, so other channel counts must not be read: 100 stereo
  // frames would put 200 values into room for 100.
  const auto read = fits ? sf_readf_short(sound, samples.data(), info.frames) : 0;
  sf_close(sound);
  if (!fits || read != info.frames) return std::nullopt;
  return samples;
}

}  // namespace nelo
