#include "storage/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace nelo {

namespace fs = std::filesystem;

namespace {

PlatformError failure(const std::string& what, const fs::path& path, int error) {
  return PlatformError{"cannot " + what + " " + path.string() + ": " + std::strerror(error),
                       "nelo-speech.storage", error};
}

// Closes a descriptor on every path out of a scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

MaybeError writeAll(int fd, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return failure("write", path, errno);
    }
    bytes.remove_prefix(size_t(written));
  }
  return std::nullopt;
}

}  // namespace

namespace {

// Makes each missing folder of the path, each 0700; a folder that exists is left as it is,
// whoever owns it: /tmp or a home folder is not ours to change, even for root.
MaybeError makeMissingFolders(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return failure("use as a folder", folder, ENOTDIR);
    return std::nullopt;
  }
  if (errno != ENOENT) return failure("look at", folder, errno);
  const fs::path parent = folder.parent_path();
  if (parent != folder && !parent.empty()) {
    if (auto failed = makeMissingFolders(parent)) return failed;
  }
  // Another process may make it at the same moment: then it is there, and that is enough.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return failure("make the folder", folder, errno);
  }
  return std::nullopt;
}

}  // namespace

MaybeError makePrivateFolder(const fs::path& folder) {
  if (folder.empty()) return failure("make the folder", folder, ENOENT);
  if (auto failed = makeMissingFolders(folder)) return failed;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return failure("look at", folder, errno);
  if (!S_ISDIR(info.st_mode)) return failure("use as a folder", folder, ENOTDIR);
  // The folder itself is ours, made by an older version with wider permissions: tightened.
  if ((info.st_mode & 07777) != 0700 && info.st_uid == ::geteuid() &&
      ::chmod(folder.c_str(), 0700) != 0) {
    return failure("make private", folder, errno);
  }
  return std::nullopt;
}

MaybeError makePrivateTree(const fs::path& folder) {
  if (auto failed = makePrivateFolder(folder)) return failed;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // Links are left alone: what they point at (the system's model files) is not the user's.
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
    const mode_t wanted =
        S_ISDIR(info.st_mode) ? (info.st_mode & 0700) | 0700 : (info.st_mode & 0700) | 0600;
    if (info.st_uid == ::geteuid() && (info.st_mode & 0777) != wanted &&
        ::chmod(it->path().c_str(), wanted) != 0) {
      return failure("make private", it->path(), errno);
    }
  }
  if (error) return failure("look into", folder, error.value());
  return std::nullopt;
}

MaybeError writePrivateFile(const fs::path& file, std::string_view bytes) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::string pattern = (folder / ("." + file.filename().string() + ".new-XXXXXX")).string();
  // mkostemp creates the file 0600; close-on-exec keeps it out of the checkers we start.
  Descriptor out(::mkostemp(pattern.data(), O_CLOEXEC));
  if (out.get() < 0) return failure("create a file in", folder, errno);
  const fs::path temporary = pattern;
  auto failed = writeAll(out.get(), bytes, temporary);
  if (!failed && ::fsync(out.get()) != 0) failed = failure("flush", temporary, errno);
  if (!failed && ::rename(temporary.c_str(), file.c_str()) != 0) {
    failed = failure("replace", file, errno);
  }
  if (failed) {
    ::unlink(temporary.c_str());
    return failed;
  }
  return syncFolder(folder);
}

MaybeError syncFolder(const fs::path& folder) {
  Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) return failure("open", folder, errno);
  if (::fsync(directory.get()) != 0) return failure("flush", folder, errno);
  return std::nullopt;
}

}  // namespace nelo
