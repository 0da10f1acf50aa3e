#include "platform/linux/pocketsphinx/pocketsphinx_mean_cache.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "storage/language_folders.h"
#include "storage/private_files.h"
#include "storage/user_folders.h"

namespace nelo {

namespace fs = std::filesystem;

namespace {

// Cepstral means of real speech stay well inside this; anything beyond is a damaged file.
constexpr float kPlausible = 1000.0f;
// PocketSphinx's cepstra have 13 coefficients; a model with more would still be below this.
constexpr size_t kMaxCoefficients = 64;

}  // namespace

std::vector<float> shippedCepstralMean(const InstalledModel& model) {
  if (model.perUser || model.tag != "en-US") return {};
  // The average of the means PocketSphinx reached on eleven recordings of Debian's
  // pocketsphinx-testdata (LibriVox, cards, goforward), each decoded from the model's default.
  return {53.04f, -3.26f, -0.69f, 6.89f,  -9.61f, 3.74f, -5.96f,
          -2.97f, -3.72f, -0.74f, -0.66f, -1.26f, 2.00f};
}

std::vector<float> startingMean(const InstalledModel& model,
                                const std::optional<fs::path>& cacheDirectory,
                                std::vector<float> otherwise) {
  if (cacheDirectory) {
    if (auto mean = CepstralMeanCache(*cacheDirectory).load(model); !mean.empty()) return mean;
  }
  if (!otherwise.empty()) return otherwise;
  return shippedCepstralMean(model);
}

std::optional<fs::path> CepstralMeanCache::defaultDirectory() {
  return userCacheFolder();
}

CepstralMeanCache::CepstralMeanCache(fs::path directory) : directory_(std::move(directory)) {}

std::optional<fs::path> CepstralMeanCache::fileFor(const InstalledModel& model) const {
  return storedMeanFile(directory_, model.tag, model.perUser);
}

std::vector<float> CepstralMeanCache::load(const InstalledModel& model) const {
  const auto file = fileFor(model);
  if (!file) return {};
  std::ifstream in(*file);
  std::vector<float> mean;
  for (std::string word; in >> word && mean.size() <= kMaxCoefficients;) {
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value) || std::fabs(value) > kPlausible) return {};
    mean.push_back(value);
  }
  if (mean.size() > kMaxCoefficients) return {};
  return mean;
}

void CepstralMeanCache::store(const InstalledModel& model, const std::vector<float>& mean) const {
  const auto file = fileFor(model);
  if (mean.empty() || !file || makePrivateFolder(directory_)) return;
  std::ostringstream text;
  for (size_t i = 0; i < mean.size(); ++i) text << (i ? " " : "") << mean[i];
  text << '\n';
  (void)writePrivateFile(*file, text.str());
}

}  // namespace nelo
