// The dictations kept for learning: written whole and private, listed oldest first, trimmed.
#include "storage/kept_dictations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/temporary_folder.h"

namespace nelo {
namespace {

namespace fs = std::filesystem;
using test::modeOf;

TEST(KeptDictations, ArePrivatePairsListedOldestFirstAndTrimmedWhole) {
  const test::TemporaryFolder root("nelo-kept-dictations");
  const fs::path folder = root.path() / "en-US";
  // The folder as --learn on of an older version made it, open to others.
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(0755));

  for (const char* stem : {"300-000", "100-000", "200-001", "200-000"}) {
    ASSERT_EQ(keepUtterance(folder, stem, "RIFF....", "go forward"), std::nullopt);
  }
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder / "100-000.wav"), 0600u);
  EXPECT_EQ(modeOf(folder / "100-000.txt"), 0600u);
  std::ifstream words(folder / "100-000.txt");
  std::string line;
  std::getline(words, line);
  EXPECT_EQ(line, "go forward");

  // Audio whose words never came, and hidden files, are no utterances.
  std::ofstream(folder / "400-000.wav") << "RIFF";
  std::ofstream(folder / ".500-000.txt") << "half";
  std::vector<std::string> stems;
  for (const auto& kept : keptUtterances(folder)) {
    EXPECT_EQ(kept.audio, fs::path(kept.words).replace_extension(".wav"));
    stems.push_back(kept.words.stem().string());
  }
  EXPECT_EQ(stems, (std::vector<std::string>{"100-000", "200-000", "200-001", "300-000"}));

  forgetOldestUtterances(folder, 2);
  stems.clear();
  for (const auto& kept : keptUtterances(folder)) stems.push_back(kept.words.stem().string());
  EXPECT_EQ(stems, (std::vector<std::string>{"200-001", "300-000"}));
  EXPECT_FALSE(fs::exists(folder / "100-000.wav"));
}

}  // namespace
}  // namespace nelo
