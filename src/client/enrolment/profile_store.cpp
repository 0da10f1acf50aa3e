/*
 * Keeps a current model folder and the one before it, and switches between them by renames. A
 * caller writes a new model to the staging() path and hands it to install, which checks it and
 * moves it into place; undo then works from which of the two folders exist. No other state is
 * stored, so that presence is the whole record of what happened.
 */
#include "client/enrolment/profile_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

bool isPresent(const fs::path& path) {
  std::error_code error;
  // Looks at the link itself, so a dangling symlink still counts as present.
  return fs::exists(fs::symlink_status(path, error));
}

// Swaps two folders in one step: the engine sees either the one or the other, never neither.
std::optional<std::string> exchange(const fs::path& a, const fs::path& b) {
  // The exchange needs both paths to exist on one file system, so callers test for presence first.
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
    return "cannot swap " + a.string() + " and " + b.string() + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

std::optional<std::string> move(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (error) return "cannot move " + from.string() + " to " + to.string() + ": " + error.message();
  return std::nullopt;
}

}  // namespace

ProfileStore::ProfileStore(fs::path modelsRoot, std::string name)
    : root_(std::move(modelsRoot)), name_(std::move(name)) {}

fs::path ProfileStore::staging() const {
  // The process id keeps two programs that stage the same name apart. The folder is not created
  // here.
  return root_ / ("." + name_ + ".new-" + std::to_string(::getpid()));
}

std::optional<std::string> ProfileStore::install(const fs::path& staged, const Check& check) {
  std::error_code error;
  if (auto rejected = check(staged)) {
    fs::remove_all(staged, error);
    return rejected;
  }
  // Must go first: a rename cannot replace a folder that has content, and a leftover would make
  // undo swap it in where the general model was in use.
  fs::remove_all(previous(), error);
  if (!isPresent(current())) {
    // The general model was in use; undo removes the profile again.
    return move(staged, current());
  }
  if (auto failed = exchange(staged, current())) return failed;
  // After the exchange the staged path holds the old profile, which becomes the one undo brings
  // back.
  return move(staged, previous());
}

std::variant<ProfileStore::Undone, std::string> ProfileStore::undo() {
  const bool hasCurrent = isPresent(current());
  const bool hasPrevious = isPresent(previous());
  if (hasCurrent && hasPrevious) {
    if (auto failed = exchange(current(), previous())) return *failed;
    return Undone{false};
  }
  // Moving the profile aside leaves no current folder; the next undo then finds only the previous
  // one and puts it back.
  if (hasCurrent) {
    if (auto failed = move(current(), previous())) return *failed;
    return Undone{true};
  }
  if (hasPrevious) {
    if (auto failed = move(previous(), current())) return *failed;
    return Undone{false};
  }
  return std::string("there is no personal model to undo in " + root_.string());
}

}  // namespace nelo::client
