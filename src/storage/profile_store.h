#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace nelo {

// A speaker's model folder among the per-user models (userModelsFolder()/<tag>), and the one it
// replaced (.<tag>.previous), so that an install can be undone. The engine skips folders whose
// names start with a dot, so the kept, the staged and the half-removed ones stay out of its
// sight.
//
// Every change survives a kill at any moment. An undo is one rename. An install is written
// down first (a journal, .<tag>.install, naming the staged folder and the folders by inode, which
// a rename keeps) and then carried out by steps that each leave the journal true; whoever finds
// the journal (the install itself, or recover() at the next start of nelo-dictate or the engine)
// carries out the steps still to do. Processes that change the folders hold a lock (.<tag>.lock),
// which the kernel drops when they die.
class ProfileStore {
 public:
  // `tag` as languageOfFolderName gives it.
  ProfileStore(std::filesystem::path modelsRoot, std::string tag);

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path current() const { return root_ / tag_; }
  std::filesystem::path previous() const { return root_ / ("." + tag_ + ".previous"); }
  // A fresh folder to write a new profile into, beside the current one so a rename moves it.
  // Named by the process, so that recover() knows one whose process has gone for a leftover.
  std::filesystem::path staging() const;

  // Says whether a complete model folder loads; the reason when it does not.
  using Check = std::function<std::optional<std::string>(const std::filesystem::path&)>;

  // Checks the staged folder, makes it private to the user (0700 folders, 0600 files: the tools
  // that wrote it follow the umask), records its files' sizes and checksums
  // (recordModelChecksums), and puts it in place, keeping what it replaces (the general model
  // when there was no profile) for undo(). A staged folder that fails the check is removed, and
  // nothing else changes.
  MaybeError install(const std::filesystem::path& staged, const Check& check);

  // Brings back what the last install replaced, keeping the current profile in its place, so a
  // second undo takes it back.
  struct Undone {
    bool generalModel = false;  // no profile is in place: the engine is on the general model
  };
  Expected<Undone> undo();

  // Finishes an install that a kill interrupted and removes the staging folders of processes
  // that are gone. Does nothing when another process holds the lock: it is changing the folders,
  // and finishes its own work. (install() and undo() do this first, and also move a profile that
  // an older version kept under another spelling of the tag, "en-us", to the tag's own name.)
  void recover();

  // For tests: called after each step of an install with its name, so that a test can kill the
  // process there. Never set in the product.
  std::function<void(std::string_view step)> afterStep = [](std::string_view) {};

 private:
  MaybeError finishInstall();
  void removeLeftovers();
  void adoptOtherSpellings();

  std::filesystem::path journal() const { return root_ / ("." + tag_ + ".install"); }
  std::filesystem::path lockFile() const { return root_ / ("." + tag_ + ".lock"); }

  std::filesystem::path root_;
  std::string tag_;
};

// ProfileStore::recover() for every language under the per-user models folder that has something
// to recover. Cheap when there is nothing: one look at the folder. Failures are dropped; the
// next start tries again.
void recoverProfiles(const std::filesystem::path& modelsRoot);

}  // namespace nelo
