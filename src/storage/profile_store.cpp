#include "storage/profile_store.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "storage/language_folders.h"
#include "storage/model_checksums.h"
#include "storage/private_files.h"

namespace nelo {

namespace fs = std::filesystem;

namespace {

PlatformError storeFailure(const std::string& what, int error) {
  return PlatformError{what + ": " + std::strerror(error), "nelo-speech.storage", error};
}

std::optional<ino_t> inodeOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_ino;
}

bool isPresent(const fs::path& path) {
  return inodeOf(path).has_value();
}

// Swaps two folders in one step: the engine sees either the one or the other, never neither.
MaybeError exchange(const fs::path& a, const fs::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
    return storeFailure("cannot swap " + a.string() + " and " + b.string(), errno);
  }
  return std::nullopt;
}

MaybeError move(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return storeFailure("cannot move " + from.string() + " to " + to.string(), errno);
  }
  return std::nullopt;
}

// An exclusive lock on a file, held until destruction or the death of the process.
class Lock {
 public:
  Lock(const fs::path& file, bool wait)
      : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    while (::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~Lock() {
    if (fd_ >= 0) ::close(fd_);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  bool held() const { return fd_ >= 0; }
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

// What an install wrote down before it changed anything.
struct Journal {
  std::string staged;             // the staged folder's name, beside the current one
  ino_t newFolder = 0;            // the staged folder, which becomes the current one
  std::optional<ino_t> replaced;  // the current folder it replaces, which becomes the previous
};

std::string journalText(const Journal& journal) {
  return "staged " + journal.staged + "\nnew " + std::to_string(journal.newFolder) + "\nold " +
         (journal.replaced ? std::to_string(*journal.replaced) : "-") + "\n";
}

std::optional<Journal> readJournal(const fs::path& file) {
  std::ifstream in(file);
  std::string key, staged, newFolder, replaced;
  if (!(in >> key >> staged) || key != "staged" || !(in >> key >> newFolder) || key != "new" ||
      !(in >> key >> replaced) || key != "old" || staged.find('/') != std::string::npos ||
      !staged.starts_with(".")) {
    return std::nullopt;
  }
  Journal journal{staged, 0, std::nullopt};
  try {
    journal.newFolder = ino_t(std::stoull(newFolder));
    if (replaced != "-") journal.replaced = ino_t(std::stoull(replaced));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return journal;
}

// A hidden name of ours: "." + the folder name of a language + "." + what it is ("previous",
// "install", "lock", "new-<pid>").
struct HiddenName {
  std::string language;
  std::string kind;
};
std::optional<HiddenName> parseHidden(const std::string& name) {
  if (!name.starts_with(".")) return std::nullopt;
  const auto dot = name.find('.', 1);
  if (dot == std::string::npos || dot == 1) return std::nullopt;
  return HiddenName{name.substr(1, dot - 1), name.substr(dot + 1)};
}

// The process a staging folder's name ends with, when the name is one.
std::optional<pid_t> stagingProcess(const std::string& kind) {
  if (!kind.starts_with("new-")) return std::nullopt;
  try {
    return pid_t(std::stol(kind.substr(4)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool isGone(pid_t process) {
  return process != ::getpid() && ::kill(process, 0) != 0 && errno == ESRCH;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

}  // namespace

ProfileStore::ProfileStore(fs::path modelsRoot, std::string tag)
    : root_(std::move(modelsRoot)), tag_(std::move(tag)) {}

fs::path ProfileStore::staging() const {
  return root_ / ("." + tag_ + ".new-" + std::to_string(::getpid()));
}

MaybeError ProfileStore::install(const fs::path& staged, const Check& check) {
  std::error_code ignored;
  if (auto rejected = check(staged)) {
    fs::remove_all(staged, ignored);
    return PlatformError{*rejected, "nelo-speech.storage"};
  }
  MaybeError failed = makePrivateTree(staged);
  if (!failed) failed = recordModelChecksums(staged);
  if (!failed) failed = makePrivateFolder(root_);
  if (failed) {
    fs::remove_all(staged, ignored);
    return failed;
  }
  afterStep("checked");

  Lock lock(lockFile(), /*wait=*/true);
  if (!lock.held()) return storeFailure("cannot lock " + lockFile().string(), lock.error());
  if (auto unfinished = finishInstall()) return unfinished;
  adoptOtherSpellings();
  const auto newFolder = inodeOf(staged);
  if (!newFolder) return storeFailure("cannot find " + staged.string(), ENOENT);
  const Journal written{staged.filename().string(), *newFolder, inodeOf(current())};
  if (auto notWritten = writePrivateFile(journal(), journalText(written))) {
    fs::remove_all(staged, ignored);
    return notWritten;
  }
  afterStep("journal written");
  return finishInstall();
}

// Each step looks at where the folders are now, so that running this again after a kill at any
// moment carries on from there, and a second run of a finished install changes nothing.
MaybeError ProfileStore::finishInstall() {
  const auto written = readJournal(journal());
  std::error_code ignored;
  if (!written) {
    fs::remove(journal(), ignored);
    return std::nullopt;
  }
  const fs::path staged = root_ / written->staged;
  const auto isNew = [&](const fs::path& path) { return inodeOf(path) == written->newFolder; };
  const auto isReplaced = [&](const fs::path& path) {
    return written->replaced && inodeOf(path) == written->replaced;
  };

  // 1. The new profile in place, in one step: the staged folder swaps with the current one.
  if (!isNew(current()) && isNew(staged)) {
    if (auto failed =
            isPresent(current()) ? exchange(staged, current()) : move(staged, current())) {
      return failed;
    }
    afterStep("in place");
  }
  // 2. What it replaced kept as the previous one: the profile it replaced, or, when it replaced
  // the general model, nothing (an older previous one goes).
  if (isNew(current())) {
    if (isReplaced(staged)) {
      if (auto failed =
              isPresent(previous()) ? exchange(staged, previous()) : move(staged, previous())) {
        return failed;
      }
      afterStep("previous kept");
    } else if (!written->replaced && isPresent(previous()) && !isPresent(staged)) {
      if (auto failed = move(previous(), staged)) return failed;
      afterStep("previous kept");
    }
  }
  // 3. The profile that dropped out, now under the staged folder's name.
  if (isPresent(staged) && !isNew(staged) && !isReplaced(staged)) {
    fs::remove_all(staged, ignored);
    afterStep("older removed");
  }
  fs::remove(journal(), ignored);
  (void)syncFolder(root_);
  // The new profile was made private before it was staged; the one an older version left
  // readable by others is the user's alone from now on.
  if (isPresent(previous())) (void)makePrivateTree(previous());
  return std::nullopt;
}

Expected<ProfileStore::Undone> ProfileStore::undo() {
  if (auto failed = makePrivateFolder(root_)) return *failed;
  Lock lock(lockFile(), /*wait=*/true);
  if (!lock.held()) return storeFailure("cannot lock " + lockFile().string(), lock.error());
  if (auto unfinished = finishInstall()) return *unfinished;
  adoptOtherSpellings();
  removeLeftovers();
  const bool hasCurrent = isPresent(current());
  const bool hasPrevious = isPresent(previous());
  MaybeError failed;
  if (hasCurrent && hasPrevious) {
    failed = exchange(current(), previous());
  } else if (hasCurrent) {
    failed = move(current(), previous());
  } else if (hasPrevious) {
    failed = move(previous(), current());
  } else {
    return PlatformError{"there is no personal model to undo in " + root_.string(),
                         "nelo-speech.storage"};
  }
  if (failed) return *failed;
  (void)syncFolder(root_);
  return Undone{!isPresent(current())};
}

void ProfileStore::recover() {
  std::error_code error;
  if (!fs::is_directory(root_, error)) return;
  Lock lock(lockFile(), /*wait=*/false);
  if (!lock.held()) return;
  (void)finishInstall();
  removeLeftovers();
}

void ProfileStore::removeLeftovers() {
  std::error_code ignored;
  for (const auto& name : namesIn(root_)) {
    const auto hidden = parseHidden(name);
    if (!hidden || languageOfFolderName(hidden->language) != tag_) continue;
    const auto process = stagingProcess(hidden->kind);
    if (process && isGone(*process)) fs::remove_all(root_ / name, ignored);
  }
}

void ProfileStore::adoptOtherSpellings() {
  for (const auto& name : namesIn(root_)) {
    if (name == tag_) continue;
    const auto hidden = parseHidden(name);
    if (hidden && hidden->kind == "previous" && hidden->language != tag_ &&
        languageOfFolderName(hidden->language) == tag_ && !isPresent(previous())) {
      (void)move(root_ / name, previous());
    } else if (!hidden && languageOfFolderName(name) == tag_ && !isPresent(current())) {
      (void)move(root_ / name, current());
    }
  }
}

void recoverProfiles(const fs::path& modelsRoot) {
  std::set<std::string> languages;
  for (const auto& name : namesIn(modelsRoot)) {
    const auto hidden = parseHidden(name);
    if (!hidden || (hidden->kind != "install" && !stagingProcess(hidden->kind))) continue;
    if (const auto tag = languageOfFolderName(hidden->language)) languages.insert(*tag);
  }
  for (const auto& tag : languages) ProfileStore(modelsRoot, tag).recover();
}

}  // namespace nelo
