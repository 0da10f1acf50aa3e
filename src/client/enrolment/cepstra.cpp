/*
 * Averages feature files into one mean vector and writes such a vector into the text of a
 * feat.params file. cepstralMean adds up each coefficient over all frames of all files and divides
 * once at the end, so long files weigh more than short ones. One damaged file fails the whole
 * call. withInitialMean works on text alone and leaves reading and writing the file to its caller.
 */
#include "client/enrolment/cepstra.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace nelo::client {

namespace {

uint32_t swapped(uint32_t word) {
  return (word >> 24) | ((word >> 8) & 0xff00) | ((word << 8) & 0xff0000) | (word << 24);
}

uint32_t wordAt(const std::string& bytes, size_t offset, bool swap) {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + offset, 4);
  return swap ? swapped(word) : word;
}

}  // namespace

std::variant<std::vector<float>, std::string> cepstralMean(
    const std::vector<std::filesystem::path>& files, size_t width) {
  // Summed as doubles, since a float total would lose low digits as the frames add up.
  std::vector<double> sum(width, 0.0);
  size_t frames = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    const std::string damaged = file.string() + " is not a feature file";
    // Two frames of 13 make 26 values in 108 bytes, and (108 - 4) / 4 = 26 must equal the leading
    // count in one byte order or the other. `width` must not be zero, as the count is divided by
    // it below.
    if (bytes.size() < 4) return damaged;
    // The count says which byte order the file is in: only one of the two fits its size.
    const size_t values = (bytes.size() - 4) / 4;
    bool swap = false;
    if (wordAt(bytes, 0, false) != values) {
      if (wordAt(bytes, 0, true) != values) return damaged;
      swap = true;
    }
    if (values % width != 0) return damaged;
    for (size_t offset = 4; offset < bytes.size(); offset += 4 * width, ++frames) {
      for (size_t i = 0; i < width; ++i) {
        const float value = std::bit_cast<float>(wordAt(bytes, offset + 4 * i, swap));
        if (!std::isfinite(value)) return damaged;
        sum[i] += value;
      }
    }
  }
  if (frames == 0) return std::string("no speech was recorded");
  std::vector<float> mean(width);
  for (size_t i = 0; i < width; ++i) mean[i] = float(sum[i] / double(frames));
  return mean;
}

std::string withInitialMean(const std::string& featParams, const std::vector<float>& mean) {
  std::ostringstream line;
  line.precision(4);
  line << std::fixed << "-cmninit ";
  for (size_t i = 0; i < mean.size(); ++i) line << (i ? "," : "") << mean[i];
  std::istringstream in(featParams);
  std::string result;
  bool replaced = false;
  for (std::string text; std::getline(in, text);) {
    if (text.starts_with("-cmninit ") || text == "-cmninit") {
      // The first "-cmninit" line is replaced where it stands and later ones are dropped, so the
      // result holds exactly one.
      if (replaced) continue;
      text = line.str();
      replaced = true;
    }
    result += text + "\n";
  }
  if (!replaced) result += line.str() + "\n";
  return result;
}

}  // namespace nelo::client
