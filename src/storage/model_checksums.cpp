/*
 * Lists a model folder's files with their sizes and checksums, and its symbolic links with their
 * targets, and later compares the folder with that list. Recording and verifying both start from
 * look, so they name and skip entries alike. Recording then hashes each regular file, while
 * verifying hashes one only when its kind and size already agree. The record lies in the folder it
 * describes, and has to be written after the last change there, since a later one counts as a
 * difference.
 */
#include "storage/model_checksums.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "storage/private_files.h"

namespace nelo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "nelo-speech model checksums 1";

// One file as recorded: "file <size> <checksum>" or "link <target>", by its path in the folder.
struct Entry {
  // Decides which other fields count: the target for a link, the size and checksum for a file.
  bool link = false;
  uintmax_t size = 0;
  std::string checksum;  // 16 hexadecimal digits
  std::string target;
};

// Hashes the file in blocks of 1 MiB; none when it cannot be opened or read to its end.
std::optional<std::string> checksumOf(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  XXH3_state_t* state = XXH3_createState();
  XXH3_64bits_reset(state);
  std::vector<char> buffer(1 << 20);
  bool failed = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A signal arrived before any byte was read: the read is repeated, not counted as a failure.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    XXH3_64bits_update(state, buffer.data(), size_t(got));
  }
  ::close(fd);
  // Also run after a failed read, so that the state is freed on that path too; the hash is then
  // dropped.
  const XXH64_hash_t hash = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  if (failed) return std::nullopt;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(text);
}

// What the folder holds now, without checksums (computed only where a size matches).
struct Found {
  std::map<std::string, Entry> entries;
  std::string problem;  // a name that cannot be recorded, or an unreadable folder
};

// The map orders entries by path, so the record's text does not depend on the order in which the
// file system lists them.
Found look(const fs::path& folder) {
  Found found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string path = it->path().lexically_relative(folder).string();
    // Leaves out only the record at the top of the folder: in a subfolder the relative path
    // differs, and such a file is listed like any other.
    if (path == kModelChecksumsFile) continue;
    // Tabs part the fields of the record and line breaks its lines, so such a path could not be
    // read back.
    if (path.find_first_of("\t\n") != std::string::npos) {
      found.problem = "a file name holds a tab or a line break";
      return found;
    }
    struct stat info {};
    // lstat looks at the link itself, where stat would report the file it leads to. The iterator
    // does not enter linked folders by default, so they too are listed as links.
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      std::error_code linkError;
      found.entries[path] = Entry{true, 0, "", fs::read_symlink(it->path(), linkError).string()};
    } else if (S_ISREG(info.st_mode)) {
      found.entries[path] = Entry{false, uintmax_t(info.st_size), "", ""};
    }
  }
  if (error) found.problem = "cannot read " + folder.string() + ": " + error.message();
  return found;
}

}  // namespace

// The text is complete before anything is written, so a file that cannot be read leaves an older
// record as it was.
MaybeError recordModelChecksums(const fs::path& folder) {
  Found found = look(folder);
  if (!found.problem.empty()) return PlatformError{found.problem, "nelo-speech.storage"};
  std::string text = std::string(kHeader) + "\n";
  for (auto& [path, entry] : found.entries) {
    if (entry.link) {
      text += "link\t" + entry.target + "\t" + path + "\n";
      continue;
    }
    const auto checksum = checksumOf(folder / path);
    if (!checksum) {
      return PlatformError{"cannot read " + (folder / path).string(), "nelo-speech.storage"};
    }
    // A 1024-byte "am/mdef" gives "file", "1024", its sixteen digits and "am/mdef", with tabs
    // between.
    text += "file\t" + std::to_string(entry.size) + "\t" + *checksum + "\t" + path + "\n";
  }
  return writePrivateFile(folder / kModelChecksumsFile, text);
}

ChecksumVerdict verifyModelChecksums(const fs::path& folder) {
  using Kind = ChecksumVerdict::Kind;
  std::ifstream in(folder / kModelChecksumsFile);
  if (!in) return {Kind::unrecorded, ""};
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    return {Kind::changed, std::string(kModelChecksumsFile) + " is damaged"};
  }
  std::map<std::string, Entry> recorded;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    // The field count is tested with the kind: three for a link, four for a file. Any other line
    // makes the whole record count as damaged.
    if (fields.size() == 3 && fields[0] == "link") {
      recorded[fields[2]] = Entry{true, 0, "", fields[1]};
    } else if (fields.size() == 4 && fields[0] == "file") {
      recorded[fields[3]] =
          Entry{false, std::strtoumax(fields[1].c_str(), nullptr, 10), fields[2], ""};
    } else {
      return {Kind::changed, std::string(kModelChecksumsFile) + " is damaged"};
    }
  }
  const Found found = look(folder);
  if (!found.problem.empty()) return {Kind::changed, found.problem};
  // Missing files are looked for first; the loop after this one goes through what is present and
  // finds additions and differences.
  for (const auto& [path, entry] : recorded) {
    if (!found.entries.contains(path)) return {Kind::changed, path + " is missing"};
  }
  for (const auto& [path, now] : found.entries) {
    const auto was = recorded.find(path);
    if (was == recorded.end()) return {Kind::changed, path + " was added"};
    const Entry& then = was->second;
    if (then.link != now.link) return {Kind::changed, path + " was replaced"};
    if (now.link) {
      std::error_code error;
      // The target is compared as text, then followed: is_regular_file sees through the link, so
      // one that leads nowhere is reported. The bytes behind it are not hashed.
      if (now.target != then.target) return {Kind::changed, path + " points elsewhere"};
      if (!fs::is_regular_file(folder / path, error)) {
        return {Kind::changed, path + " points at " + now.target + ", which is missing"};
      }
      continue;
    }
    // A truncated file is found here without reading it.
    if (now.size != then.size) {
      return {Kind::changed, path + " has " + std::to_string(now.size) + " bytes instead of " +
                                 std::to_string(then.size)};
    }
    // A file that cannot be read gives no checksum, which never equals a recorded one, so it
    // counts as changed.
    if (checksumOf(folder / path) != then.checksum) {
      return {Kind::changed, path + " holds other bytes than were installed"};
    }
  }
  return {Kind::intact, ""};
}

}  // namespace nelo
