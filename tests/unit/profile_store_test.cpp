// The personal model folder: replaced only by a checked model, in steps that survive a kill at
// any moment, and undone.
#include "storage/profile_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "storage/model_checksums.h"
#include "support/temporary_folder.h"

namespace nelo {
namespace {

namespace fs = std::filesystem;
using test::modeOf;

class ProfileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root_); }

  // A staged profile whose one file says which it is.
  fs::path stage(ProfileStore& store, const std::string& mark) {
    const auto staged = store.staging();
    fs::create_directories(staged);
    std::ofstream(staged / "mark") << mark;
    return staged;
  }
  // A profile put in place by hand, as an older version left it.
  void place(const fs::path& folder, const std::string& mark) {
    fs::create_directories(folder);
    std::ofstream(folder / "mark") << mark;
  }

  static std::string markOf(const fs::path& folder) {
    std::ifstream in(folder / "mark");
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(none)";
  }

  // The entries under the root, by name; the lock file is no state.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".lock")) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  static std::optional<std::string> accept(const fs::path&) { return std::nullopt; }

  test::TemporaryFolder folder_{"nelo-profile-store"};
  const fs::path root_ = folder_.path() / "models";
};

TEST_F(ProfileStoreTest, InstallKeepsWhatItReplacesAndUndoSwapsBackAndForth) {
  ProfileStore store(root_, "en-US");
  ASSERT_EQ(store.install(stage(store, "first"), accept), std::nullopt);
  EXPECT_EQ(markOf(store.current()), "first");
  EXPECT_EQ(names(), (std::vector<std::string>{"en-US"}));  // before it: the general model
  EXPECT_EQ(verifyModelChecksums(store.current()).kind, ChecksumVerdict::Kind::intact);

  ASSERT_EQ(store.install(stage(store, "second"), accept), std::nullopt);
  EXPECT_EQ(markOf(store.current()), "second");
  EXPECT_EQ(markOf(store.previous()), "first");

  auto undone = store.undo();
  ASSERT_TRUE(undone.ok());
  EXPECT_FALSE(undone.value().generalModel);
  EXPECT_EQ(markOf(store.current()), "first");
  EXPECT_EQ(markOf(store.previous()), "second");
  ASSERT_TRUE(store.undo().ok());
  EXPECT_EQ(markOf(store.current()), "second");
}

TEST_F(ProfileStoreTest, UndoOfTheFirstProfileBringsBackTheGeneralModel) {
  ProfileStore store(root_, "en-US");
  EXPECT_FALSE(store.undo().ok());  // nothing to undo yet
  ASSERT_EQ(store.install(stage(store, "first"), accept), std::nullopt);

  auto undone = store.undo();
  ASSERT_TRUE(undone.ok());
  EXPECT_TRUE(undone.value().generalModel);
  EXPECT_FALSE(fs::exists(store.current()));
  // The engine skips names with a leading dot: the kept profile is out of its sight.
  EXPECT_EQ(names(), (std::vector<std::string>{".en-US.previous"}));

  ASSERT_TRUE(store.undo().ok());
  EXPECT_EQ(markOf(store.current()), "first");
}

TEST_F(ProfileStoreTest, AModelThatFailsTheCheckReplacesNothing) {
  ProfileStore store(root_, "en-US");
  ASSERT_EQ(store.install(stage(store, "first"), accept), std::nullopt);
  ASSERT_EQ(store.install(stage(store, "second"), accept), std::nullopt);

  fs::path checked;
  const auto error = store.install(stage(store, "damaged"), [&](const fs::path& folder) {
    checked = folder;
    return std::optional<std::string>("does not load");
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->localizedDescription, "does not load");
  EXPECT_EQ(checked, store.staging());  // the new folder is what was checked
  EXPECT_EQ(markOf(store.current()), "second");
  EXPECT_EQ(markOf(store.previous()), "first");
  EXPECT_EQ(names(), (std::vector<std::string>{".en-US.previous", "en-US"}));
}

TEST_F(ProfileStoreTest, ProfilesAreTheUsersAloneOnceWritten) {
  // The training tools write with the umask; an older version left its profile open too.
  ProfileStore store(root_, "en-US");
  place(store.current(), "older");
  fs::permissions(store.current(), fs::perms(0755));
  fs::permissions(store.current() / "mark", fs::perms(0644));
  fs::permissions(root_, fs::perms(0755));
  const fs::path staged = stage(store, "new");
  fs::create_directories(staged / "acoustic");
  std::ofstream(staged / "acoustic" / "means") << "x";
  fs::permissions(staged / "acoustic", fs::perms(0755));
  fs::permissions(staged / "acoustic" / "means", fs::perms(0644));
  fs::create_symlink("/usr/share/dict/words", staged / "words.dict");

  ASSERT_EQ(store.install(staged, accept), std::nullopt);
  EXPECT_EQ(modeOf(root_), 0700u);
  for (const auto& folder : {store.current(), store.previous()}) {
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "mark"), 0600u);
  }
  EXPECT_EQ(modeOf(store.current() / "acoustic"), 0700u);
  EXPECT_EQ(modeOf(store.current() / "acoustic" / "means"), 0600u);
  EXPECT_EQ(modeOf(store.current() / kModelChecksumsFile), 0600u);
}

TEST_F(ProfileStoreTest, AProfileKeptUnderAnotherSpellingMovesToItsTagsName) {
  // Older versions named the profile after Debian's folder, "en-us".
  place(root_ / "en-us", "older");
  place(root_ / ".en-us.previous", "oldest");
  ProfileStore store(root_, "en-US");
  ASSERT_TRUE(store.undo().ok());
  EXPECT_EQ(markOf(store.current()), "oldest");
  EXPECT_EQ(markOf(store.previous()), "older");
  EXPECT_EQ(names(), (std::vector<std::string>{".en-US.previous", "en-US"}));
}

// What the folders hold before an install: the marks of the current and the previous profile
// ("" for none).
struct Before {
  const char* what;
  const char* current;
  const char* previous;
};

const Before kBefore[] = {
    {"the general model", "", ""},
    {"one profile", "first", ""},
    {"two profiles", "second", "first"},
    {"the general model after an undo", "", "first"},
};

const char* const kSteps[] = {"checked", "journal written", "in place", "previous kept",
                              "older removed"};

TEST_F(ProfileStoreTest, AnInstallKilledAtAnyStepIsFinishedOrUndoneWholeAtTheNextStart) {
  for (const auto& before : kBefore) {
    for (const char* step : kSteps) {
      SCOPED_TRACE(std::string(before.what) + ", killed after: " + step);
      fs::remove_all(root_);
      fs::create_directories(root_);
      ProfileStore store(root_, "en-US");
      if (*before.current) place(store.current(), before.current);
      if (*before.previous) place(store.previous(), before.previous);

      // A child process installs, and dies the moment the step is done.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ProfileStore installer(root_, "en-US");
        installer.afterStep = [step](std::string_view done) {
          if (done == step) ::raise(SIGKILL);
        };
        fs::create_directories(installer.staging());
        std::ofstream(installer.staging() / "mark") << "new";
        (void)installer.install(installer.staging(), accept);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      const bool killed = WIFSIGNALED(status);

      recoverProfiles(root_);
      // Killed before the journal, nothing changed; after it, the install is whole: the new
      // profile in place, what it replaced kept (or, for the general model, nothing kept).
      const bool installed = std::string(step) != "checked";
      const std::string current = installed ? "new" : before.current;
      const std::string previous = installed ? before.current : before.previous;
      EXPECT_EQ(markOf(store.current()), current.empty() ? "(none)" : current);
      EXPECT_EQ(markOf(store.previous()), previous.empty() ? "(none)" : previous);
      std::vector<std::string> expected;
      if (!previous.empty()) expected.push_back(".en-US.previous");
      if (!current.empty()) expected.push_back("en-US");
      EXPECT_EQ(names(), expected) << (killed ? "killed" : "the step never came");

      // And undo, from there, brings back what the install replaced.
      if (installed) {
        const auto undone = store.undo();
        ASSERT_TRUE(undone.ok());
        EXPECT_EQ(undone.value().generalModel, !*before.current);
        EXPECT_EQ(markOf(store.current()), *before.current ? before.current : "(none)");
      }
    }
  }
}

TEST_F(ProfileStoreTest, ALiveProcesssStagingFolderIsLeftAlone) {
  ProfileStore store(root_, "en-US");
  stage(store, "in progress");  // ours: this process is alive
  fs::create_directories(root_ / ".en-US.new-999999999");
  recoverProfiles(root_);
  EXPECT_EQ(names(), (std::vector<std::string>{store.staging().filename().string()}));
}

}  // namespace
}  // namespace nelo
