/*
 * Checks how settings and phrases are parsed, first from strings in memory and then from real
 * files in a temporary folder. The string tests hand in a path that serves as the label in places
 * and problem messages. A line that is no setting lands in a list of problems beside the good
 * results, so one bad line does not cost the others.
 */
#include "storage/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/temporary_folder.h"

namespace nelo {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// A setting as "key=value@line", so that a case reads as one line.
Lines described(const UserSettings& read) {
  Lines lines;
  for (const auto& s : read.settings) {
    // Order and repeats are kept here, so comparing these lists also catches a reordered entry or
    // a wrong line number.
    lines.push_back(s.key + "=" + s.value + "@" + std::to_string(s.line));
  }
  return lines;
}

TEST(UserSettingsFile, ReadsKeysAndValuesWithTheirLines) {
  struct Case {
    const char* what;
    std::string text;
    Lines settings;
    Lines problems;
  };
  const std::vector<Case> cases = {
      {"nothing", "", {}, {}},
      {"spaces around key and value, none needed",
       "language = en-GB\n  device=usb-headset  \n\tsilence\t=\t2\n",
       {"language=en-GB@1", "device=usb-headset@2", "silence=2@3"},
       {}},
      {"comments and blank lines count as lines",
       "# my settings\n\n   # indented comment\nsilence = 2\n",
       {"silence=2@4"},
       {}},
      {"a '#' after a value is part of it",
       "device = mic#2 # the left one\n",
       {"device=mic#2 # the left one@1"},
       {}},
      {"the first '=' ends the key",
       "dictation-key = <Control>=\n",
       {"dictation-key=<Control>=@1"},
       {}},
      {"an empty value", "device =\n", {"device=@1"}, {}},
      {"CRLF, a byte order mark, no final line feed",
       "\xEF\xBB\xBFlanguage = de-DE\r\nsilence = 3",
       {"language=de-DE@1", "silence=3@2"},
       {}},
      {"lines that are no setting are skipped and named",
       "silence 2\nlanguage = en-US\n = 5\n",
       {"language=en-US@2"},
       {"/c/settings:1: not a setting (key = value, or # for a comment); skipped",
        "/c/settings:3: a value without a key; skipped"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = parseUserSettings(c.text, "/c/settings");
    // EXPECT rather than ASSERT, so that the cases after a failing one still run.
    EXPECT_EQ(described(read), c.settings);
    EXPECT_EQ(read.problems, c.problems);
  }
}

TEST(UserSettingsFile, TheLastOfAKeyCountsAndSaysWhereItIs) {
  const auto read = parseUserSettings("silence = 1\nlanguage = en-US\nsilence = 4\n", "/c/s");
  const Setting* silence = read.find("silence");
  ASSERT_NE(silence, nullptr);
  EXPECT_EQ(silence->value, "4");
  EXPECT_EQ(read.placeOf(*silence), "/c/s:3");
  EXPECT_EQ(read.find("device"), nullptr);
  // Keys match by exact case.
  EXPECT_EQ(read.find("Silence"), nullptr);
}

TEST(UserPhrasesFile, OnePhraseALine) {
  const auto read = parseUserPhrases(
      "# names at work\nZoë Quist\n\n  Ada Lovelace  \r\nthe Grand Canal\n", "/c/phrases");
  // Outer spaces and the carriage return are trimmed, while spaces inside a phrase and non-ASCII
  // letters stay.
  EXPECT_EQ(read.phrases, (Lines{"Zoë Quist", "Ada Lovelace", "the Grand Canal"}));
  EXPECT_EQ(read.problems, Lines{});
}

class UserFiles : public testing::Test {
 protected:
  const test::TemporaryFolder folder_{"nelo-settings"};
  // Declared after folder_ because members are initialized in declaration order and this one reads
  // its path.
  const fs::path root_ = folder_.path();
};

TEST_F(UserFiles, AMissingFileIsNoProblemAndAnUnreadableOneIsOne) {
  // Has to come before the write to the same path further down.
  const auto missing = readUserSettings(root_ / "settings");
  EXPECT_TRUE(missing.settings.empty());
  EXPECT_EQ(missing.problems, Lines{});

  // A folder in the file's place makes reading fail even for root, whom permission bits would not
  // stop.
  fs::create_directory(root_ / "phrases");
  const auto folder = readUserPhrases(root_ / "phrases");
  EXPECT_TRUE(folder.phrases.empty());
  EXPECT_EQ(folder.problems,
            Lines{(root_ / "phrases").string() + ": cannot read it: Is a directory"});

  std::ofstream(root_ / "settings") << "silence = 2\n";
  EXPECT_EQ(described(readUserSettings(root_ / "settings")), Lines{"silence=2@1"});
}

// A file far larger than any list written by hand is read up to its last whole line within the
// bound, never into memory whole.
TEST_F(UserFiles, AHugeFileIsReadUpToTheBound) {
  const std::string line = "a phrase of some length, written many times\n";
  {
    // The inner scope closes the stream, so everything is on disk before the read.
    std::ofstream out(root_ / "phrases");
    for (size_t written = 0; written < 2 * kLargestSettingsFile; written += line.size())
      out << line;
  }
  const auto read = readUserPhrases(root_ / "phrases");
  // Integer division counts whole lines only: with a bound of 1 MiB, 44-byte lines give 23831, and
  // the 12 bytes left over are no phrase.
  EXPECT_EQ(read.phrases.size(), kLargestSettingsFile / line.size());
  EXPECT_EQ(read.phrases.back(), "a phrase of some length, written many times");
  EXPECT_EQ(read.problems, Lines{(root_ / "phrases").string() +
                                 ": larger than 1 MiB; only the lines before that are read"});
}

}  // namespace
}  // namespace nelo
