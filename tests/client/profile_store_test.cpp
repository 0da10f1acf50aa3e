// The personal model folder: replaced only by a checked model, in one step, and undone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "client/enrolment/profile_store.h"

namespace nelo::client {
namespace {

namespace fs = std::filesystem;

// Fixture with an empty root folder for the store. Profiles are told apart by the text in their
// one file, so a test can follow which folder ended up where.
class ProfileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("nelo-profile-store-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a killed run with the same process id may have left, as names() would report it.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A staged profile whose one file says which it is.
  fs::path stage(ProfileStore& store, const std::string& mark) {
    // The store decides where a new profile is built; install() is then given this same folder.
    const auto staged = store.staging();
    fs::create_directories(staged);
    std::ofstream(staged / "mark") << mark;
    return staged;
  }

  static std::string markOf(const fs::path& folder) {
    std::ifstream in(folder / "mark");
    // A missing folder or file gives a text that matches no mark, so a failed comparison shows
    // that nothing was there.
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(none)";
  }

  // The folders under the root, by name.
  std::vector<std::string> names() const {
    // Includes names with a leading dot. They are sorted because a directory is listed in no fixed
    // order; the dot comes before the letters.
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(root_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // A check that finds nothing wrong: an empty optional means accepted, a text is the reason for
  // refusal.
  static std::optional<std::string> accept(const fs::path&) { return std::nullopt; }

  fs::path root_;
};

TEST_F(ProfileStoreTest, InstallKeepsWhatItReplacesAndUndoSwapsBackAndForth) {
  ProfileStore store(root_, "en-us");
  ASSERT_EQ(store.install(stage(store, "first"), accept), std::nullopt);
  EXPECT_EQ(markOf(store.current()), "first");
  // The staging folder is gone, so it was moved into place rather than copied, or was cleared away
  // afterwards.
  EXPECT_EQ(names(), (std::vector<std::string>{"en-us"}));  // before it: the general model

  ASSERT_EQ(store.install(stage(store, "second"), accept), std::nullopt);
  EXPECT_EQ(markOf(store.current()), "second");
  EXPECT_EQ(markOf(store.previous()), "first");

  // Current and previous change places: "second", "first" becomes "first", "second". Nothing is
  // deleted, so the next undo acts as a redo.
  auto undone = store.undo();
  ASSERT_TRUE(std::holds_alternative<ProfileStore::Undone>(undone));
  EXPECT_FALSE(std::get<ProfileStore::Undone>(undone).generalModel);
  EXPECT_EQ(markOf(store.current()), "first");
  EXPECT_EQ(markOf(store.previous()), "second");
  ASSERT_TRUE(std::holds_alternative<ProfileStore::Undone>(store.undo()));
  EXPECT_EQ(markOf(store.current()), "second");
}

TEST_F(ProfileStoreTest, UndoOfTheFirstProfileBringsBackTheGeneralModel) {
  ProfileStore store(root_, "en-us");
  // With neither a current nor a previous profile the answer is an error text.
  EXPECT_TRUE(std::holds_alternative<std::string>(store.undo()));  // nothing to undo yet
  ASSERT_EQ(store.install(stage(store, "first"), accept), std::nullopt);

  auto undone = store.undo();
  ASSERT_TRUE(std::holds_alternative<ProfileStore::Undone>(undone));
  // The flag tells the caller that no personal profile is in use now, which the missing current
  // folder confirms.
  EXPECT_TRUE(std::get<ProfileStore::Undone>(undone).generalModel);
  EXPECT_FALSE(fs::exists(store.current()));
  // The engine skips names with a leading dot: the kept profile is out of its sight.
  EXPECT_EQ(names(), (std::vector<std::string>{".en-us.previous"}));

  // The swap also works from an empty place: the profile kept under the hidden name returns.
  ASSERT_TRUE(std::holds_alternative<ProfileStore::Undone>(store.undo()));
  EXPECT_EQ(markOf(store.current()), "first");
}

TEST_F(ProfileStoreTest, AModelThatFailsTheCheckReplacesNothing) {
  ProfileStore store(root_, "en-us");
  ASSERT_EQ(store.install(stage(store, "first"), accept), std::nullopt);
  ASSERT_EQ(store.install(stage(store, "second"), accept), std::nullopt);

  fs::path checked;
  // The check notes which folder it was handed and then refuses it.
  const auto error = store.install(stage(store, "damaged"), [&](const fs::path& folder) {
    checked = folder;
    return std::optional<std::string>("does not load");
  });
  // The reason given by the check comes back unchanged as the result of install().
  EXPECT_EQ(error, "does not load");
  EXPECT_EQ(checked, store.staging());  // the new folder is what was checked
  EXPECT_EQ(markOf(store.current()), "second");
  // The older profile must survive too: if the store moved folders before the check, "second"
  // would have taken this place.
  EXPECT_EQ(markOf(store.previous()), "first");
  // The refused folder has been removed, so the next profile starts from an empty staging place.
  EXPECT_EQ(names(), (std::vector<std::string>{".en-us.previous", "en-us"}));
}

}  // namespace
}  // namespace nelo::client
