/*
 * Stores utterances as pairs of files sharing a stem, lists the complete pairs and trims the
 * oldest. The folder itself is the only record, and trimming works from the same sorted listing
 * that callers get.
 */
#include "storage/kept_dictations.h"

#include <algorithm>
#include <system_error>

#include "storage/private_files.h"

namespace nelo {

namespace fs = std::filesystem;

std::vector<KeptUtterance> keptUtterances(const fs::path& folder) {
  std::vector<KeptUtterance> kept;
  std::error_code error;
  // A folder that cannot be opened gives an empty list; an error midway ends the listing with the
  // pairs found so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& words = it->path();
    if (words.filename().string().starts_with(".") || words.extension() != ".txt") continue;
    const fs::path audio = fs::path(words).replace_extension(".wav");
    std::error_code missing;
    if (fs::is_regular_file(audio, missing)) kept.push_back({audio, words});
  }
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.words.filename() < b.words.filename(); });
  return kept;
}

MaybeError keepUtterance(const fs::path& folder, const std::string& stem, std::string_view wavBytes,
                         std::string_view words) {
  if (auto failed = makePrivateFolder(folder)) return failed;
  if (auto failed = writePrivateFile(folder / (stem + ".wav"), wavBytes)) return failed;
  return writePrivateFile(folder / (stem + ".txt"), std::string(words) + "\n");
}

void forgetOldestUtterances(const fs::path& folder, size_t most) {
  const auto kept = keptUtterances(folder);
  std::error_code error;
  // Adding to i avoids the unsigned wrap of size minus most: with 2 kept and most 3 nothing goes,
  // with 5 kept indexes 0 and 1 do.
  for (size_t i = 0; i + most < kept.size(); ++i) {
    fs::remove(kept[i].words, error);
    fs::remove(kept[i].audio, error);
  }
}

}  // namespace nelo
