#pragma once

#include <sndfile.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nelo::bench {

// One recording and what is said in it.
struct Recording {
  std::string path;
  std::string reference;
  std::string speaker;  // recordings of one speaker follow each other, as dictations would
};

// Reads a corpus list: one recording a line, "speaker<TAB>path<TAB>reference"; '#' starts a
// comment.
inline std::vector<Recording> readCorpus(const std::string& listPath) {
  std::vector<Recording> corpus;
  std::ifstream list(listPath);
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Recording recording;
    std::getline(fields, recording.speaker, '\t');
    std::getline(fields, recording.path, '\t');
    std::getline(fields, recording.reference);
    corpus.push_back(recording);
  }
  return corpus;
}

// 16 kHz mono 16-bit samples from a WAV file or a headerless ".raw" file of that format.
inline std::vector<int16_t> readSamples(const std::string& path) {
  SF_INFO info{};
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".raw") == 0) {
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<int16_t> samples(size_t(info.frames) * size_t(info.channels));
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  if (info.channels > 1) {
    std::vector<int16_t> mono(size_t(info.frames));
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = samples[i * size_t(info.channels)];
    return mono;
  }
  return samples;
}

}  // namespace nelo::bench
