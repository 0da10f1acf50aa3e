#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nelo::client {

// The mixture weights of a semi-continuous or phonetically tied model: for each senone, feature
// stream and codeword, the weight of that Gaussian.
struct MixtureWeights {
  uint32_t senones = 0;
  uint32_t features = 0;
  uint32_t codewords = 0;
  std::vector<float> values;  // [senone][feature][codeword]

  float& at(uint32_t senone, uint32_t feature, uint32_t codeword) {
    return values[(size_t(senone) * features + feature) * codewords + codeword];
  }
};

// Debian's models ship their weights only as PocketSphinx's quantised "sendump" (one byte per
// weight: its negative logarithm in base 1.0001, shifted right by 10 bits), which the training
// tools cannot read. This gives them back as weights that the training tools' own quantiser
// (mk_s2sendump -pocketsphinx yes) turns into the same bytes. The reason when the file is not a
// sendump of that kind.
std::variant<MixtureWeights, std::string> readSendump(const std::filesystem::path& file);

// Writes the weights as the training tools' "mixture_weights" file (s3 binary, no checksum).
std::optional<std::string> writeMixtureWeights(const MixtureWeights& weights,
                                               const std::filesystem::path& file);

}  // namespace nelo::client
