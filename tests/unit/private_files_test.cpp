/*
 * Checks that a user's folders and files are made for their owner alone, that a file is replaced
 * whole or left as it was, and that the per-user folders follow HOME and the XDG variables. The
 * tests on files each get a fresh temporary folder from the fixture, then read back permissions,
 * bytes and the number of entries left. The last test changes the environment of the whole
 * process, one table row at a time, and relies on Environment to restore it between rows.
 */
#include "storage/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "storage/user_folders.h"
#include "support/temporary_folder.h"

namespace nelo {
namespace {

namespace fs = std::filesystem;
using test::modeOf;

// A file that cannot be opened reads as empty text, so this does not tell a missing file from an
// empty one.
std::string contentsOf(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PrivateFiles : public testing::Test {
 protected:
  test::TemporaryFolder folder_{"nelo-private"};
  const fs::path root_ = folder_.path();
};

TEST_F(PrivateFiles, FoldersAreMadeAndTightenedForTheirOwnerAlone) {
  // A shared folder above them, as /tmp or a home is, keeps its permissions and its sticky bit.
  ASSERT_EQ(::chmod(root_.c_str(), 01777), 0);
  const fs::path nested = root_ / "share" / "nelo-speech" / "models";
  // Returns an error or nothing, so false means the folder and the missing ones above it were
  // made.
  ASSERT_FALSE(makePrivateFolder(nested));
  EXPECT_EQ(modeOf(root_), 0777u);
  // modeOf leaves out the sticky bit, giving 0777 for 01777, so that bit is read from lstat.
  struct stat shared {};
  ASSERT_EQ(::lstat(root_.c_str(), &shared), 0);
  EXPECT_NE(shared.st_mode & S_ISVTX, 0u);
  EXPECT_EQ(modeOf(root_ / "share"), 0700u);
  EXPECT_EQ(modeOf(root_ / "share" / "nelo-speech"), 0700u);
  EXPECT_EQ(modeOf(nested), 0700u);

  // A folder an older version made world-readable is tightened, and what it holds stays.
  ASSERT_EQ(::chmod(nested.c_str(), 0755), 0);
  std::ofstream(nested / "kept") << "x";
  ASSERT_FALSE(makePrivateFolder(nested));
  EXPECT_EQ(modeOf(nested), 0700u);
  EXPECT_TRUE(fs::exists(nested / "kept"));

  std::ofstream(root_ / "file") << "x";
  // A plain file, at the path itself or above it, is an error.
  EXPECT_TRUE(makePrivateFolder(root_ / "file"));
  EXPECT_TRUE(makePrivateFolder(root_ / "file" / "below"));
}

TEST_F(PrivateFiles, AFileIsReplacedWholeAndPrivate) {
  const fs::path file = root_ / "mean";
  // Starts out readable by others, so the mode checked below cannot have been taken over from the
  // old file.
  std::ofstream(file) << "old";
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);

  ASSERT_FALSE(writePrivateFile(file, "new bytes"));
  EXPECT_EQ(contentsOf(file), "new bytes");
  EXPECT_EQ(modeOf(file), 0600u);
  ASSERT_FALSE(writePrivateFile(root_ / "fresh", ""));
  EXPECT_EQ(modeOf(root_ / "fresh"), 0600u);

  // Nothing but the two files: no temporary one is left beside them.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_)) ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST_F(PrivateFiles, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
  const fs::path folder = root_ / "kept";
  ASSERT_FALSE(makePrivateFolder(folder));
  // A folder where the file should be: the rename fails after the bytes were written.
  fs::create_directory(folder / "mean");
  // A file cannot be renamed over a directory. The one entry counted below is that directory, so
  // the temporary file must be gone.
  EXPECT_TRUE(writePrivateFile(folder / "mean", "bytes"));
  EXPECT_TRUE(fs::is_directory(folder / "mean"));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1u);

  // Writing does not make the folder: the caller has to do so first.
  EXPECT_TRUE(writePrivateFile(root_ / "missing" / "mean", "bytes"));
}

// Sets environment variables for one test and puts back what was there.
class Environment {
 public:
  void set(const char* name, const char* value) {
    // The old value is copied before the change, since the pointer from getenv may not outlive it.
    // A null value unsets the variable.
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Environment() {
    // Goes backwards so that a name set twice ends with its first saved value. With A set to B and
    // then C, A and B are saved; B is put back first and A last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// An absolute XDG path wins and needs no HOME. A relative one is ignored in favour of HOME, and
// when HOME is relative too or unset, there is no folder rather than one below the working
// directory.
TEST(UserFolders, FollowTheBaseDirectoryConvention) {
  struct Case {
    const char* home;
    const char* xdg;  // the same value for data, cache and config
    std::optional<std::string> data, cache, config;
  };
  const std::vector<Case> cases = {
      {"/home/u", nullptr, "/home/u/.local/share/nelo-speech", "/home/u/.cache/nelo-speech",
       "/home/u/.config/nelo-speech"},
      {"/home/u", "/x", "/x/nelo-speech", "/x/nelo-speech", "/x/nelo-speech"},
      {"/home/u", "relative", "/home/u/.local/share/nelo-speech", "/home/u/.cache/nelo-speech",
       "/home/u/.config/nelo-speech"},
      {"relative", nullptr, std::nullopt, std::nullopt, std::nullopt},
      {nullptr, "", std::nullopt, std::nullopt, std::nullopt},
      {nullptr, "/x", "/x/nelo-speech", "/x/nelo-speech", "/x/nelo-speech"},
  };
  for (const auto& c : cases) {
    // Lives for one row, so the next starts from the original environment.
    Environment environment;
    environment.set("HOME", c.home);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      environment.set(name, c.xdg);
    }
    const auto text = [](const std::optional<fs::path>& path) {
      return path ? std::optional<std::string>(path->string()) : std::nullopt;
    };
    const std::string label =
        std::string(c.home ? c.home : "(no HOME)") + " " + (c.xdg ? c.xdg : "(no XDG)");
    EXPECT_EQ(text(userDataFolder()), c.data) << label;
    EXPECT_EQ(text(userCacheFolder()), c.cache) << label;
    EXPECT_EQ(text(userConfigFolder()), c.config) << label;
  }
}

}  // namespace
}  // namespace nelo
