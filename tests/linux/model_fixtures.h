#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temporary_folder.h"

namespace nelo::test {

namespace fs = std::filesystem;

inline const fs::path kSystemModels = "/usr/share/pocketsphinx/model";
inline const fs::path kDebianEnglish = kSystemModels / "en-us";

// A directory that is removed with everything in it when the test ends.
class TempDir : public TemporaryFolder {
 public:
  TempDir() : TemporaryFolder("nelo-models") {}
};

// The files of a model in Debian's layout, relative to the language directory.
inline const std::vector<std::string>& modelFiles() {
  static const std::vector<std::string> files{
      "acoustic/feat.params", "acoustic/mdef",    "acoustic/means",
      "acoustic/variances",   "acoustic/sendump", "acoustic/transition_matrices",
      "acoustic/noisedict",   "words.dict",       "words.lm.bin",
  };
  return files;
}

// Where each of those files is in Debian's English model.
inline fs::path debianFileFor(const std::string& file) {
  if (file.starts_with("acoustic/")) return kDebianEnglish / "en-us" / file.substr(9);
  if (file == "words.dict") return kDebianEnglish / "cmudict-en-us.dict";
  return kDebianEnglish / "en-us.lm.bin";
}

inline void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A language directory whose files point at Debian's English model: a model that loads.
inline fs::path linkDebianModel(const fs::path& directory) {
  for (const auto& file : modelFiles()) {
    fs::create_directories((directory / file).parent_path());
    fs::create_symlink(debianFileFor(file), directory / file);
  }
  return directory;
}

// A language directory with every file present and every byte garbage.
inline fs::path writeGarbageModel(const fs::path& directory) {
  std::string garbage(4096, '\0');
  unsigned state = 12345;
  for (char& c : garbage) {
    state = state * 1103515245u + 12345u;
    c = char(state >> 16);
  }
  for (const auto& file : modelFiles()) writeFile(directory / file, garbage);
  return directory;
}

}  // namespace nelo::test
