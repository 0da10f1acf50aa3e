/*
 * Turns the user's hand-written settings and phrases into lists of entries, with what went wrong
 * collected as text beside them instead of ending the read. A read goes through readAndParse,
 * which takes a bounded amount of text from readText and hands it to the parser for that kind of
 * file. Both parsers walk the text with forEachLine, so comments, line ends and line numbers are
 * treated alike in the two files.
 */
#include "storage/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "storage/user_folders.h"

namespace nelo {

namespace fs = std::filesystem;

namespace {

// The result points into the caller's text, so it must be copied before that text goes away.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Calls `take` with each line that says something (not blank, not a comment) and its number.
// Editors elsewhere end lines with "\r\n" and may begin the file with a byte order mark.
void forEachLine(std::string_view text, const std::function<void(std::string_view, size_t)>& take) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without '\n' leaves `end` at npos, where end + 1 would wrap to 0 and the loop
    // would never finish.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank lines and comments are skipped, so the number matches what an editor
    // shows.
    ++number;
    // Must come before trimming, which stops at '\r' and would leave the spaces in front of it.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    take(line, number);
  }
}

std::string placeOf(const fs::path& file, size_t line) {
  return file.string() + ":" + std::to_string(line);
}

// The file's text, at most kLargestSettingsFile bytes of it up to its last whole line; none and
// no problem when it does not exist.
std::optional<std::string> readText(const fs::path& file, std::vector<std::string>& problems) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) problems.push_back(file.string() + ": cannot read it: " + strerror(errno));
    return std::nullopt;
  }
  // One byte over the limit, so that a file of exactly the limit can be told from a larger one.
  std::string text(kLargestSettingsFile + 1, '\0');
  size_t got = 0;
  int error = 0;
  while (got < text.size()) {
    const ssize_t read = ::read(fd, text.data() + got, text.size() - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) error = errno;
    if (read <= 0) break;
    got += size_t(read);
  }
  ::close(fd);
  // An error part way drops what was already read, so half a file is never taken for the whole.
  if (error != 0) {
    problems.push_back(file.string() + ": cannot read it: " + strerror(error));
    return std::nullopt;
  }
  text.resize(got);
  if (text.size() > kLargestSettingsFile) {
    // The search starts at the last byte within the limit. With its last '\n' there at index 99,
    // the first 100 bytes stay; with none, nothing does.
    const auto lastLine = text.rfind('\n', kLargestSettingsFile - 1);
    text.resize(lastLine == std::string::npos ? 0 : lastLine + 1);
    problems.push_back(file.string() + ": larger than " +
                       std::to_string(kLargestSettingsFile >> 20) +
                       " MiB; only the lines before that are read");
  }
  return text;
}

}  // namespace

const Setting* UserSettings::find(std::string_view key) const {
  // Searched from the end, so the last of several equal keys wins. The pointer is into `settings`
  // and holds only until that vector changes.
  for (auto it = settings.rbegin(); it != settings.rend(); ++it) {
    if (it->key == key) return &*it;
  }
  return nullptr;
}

std::string UserSettings::placeOf(const Setting& setting) const {
  return nelo::placeOf(file, setting.line);
}

std::optional<fs::path> userSettingsFile() {
  const auto folder = userConfigFolder();
  if (!folder) return std::nullopt;
  return *folder / "settings";
}

std::optional<fs::path> userPhrasesFile() {
  const auto folder = userConfigFolder();
  if (!folder) return std::nullopt;
  return *folder / "phrases";
}

UserSettings parseUserSettings(std::string_view text, const fs::path& file) {
  UserSettings read{file, {}, {}};
  forEachLine(text, [&read, &file](std::string_view line, size_t number) {
    // Only the first '=' divides the line: "a = b=c" gives the key "a" and the value "b=c".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      read.problems.push_back(placeOf(file, number) +
                              ": not a setting (key = value, or # for a comment); skipped");
      return;
    }
    const auto key = trimmed(line.substr(0, equals));
    if (key.empty()) {
      read.problems.push_back(placeOf(file, number) + ": a value without a key; skipped");
      return;
    }
    read.settings.push_back(
        {std::string(key), std::string(trimmed(line.substr(equals + 1))), number});
  });
  return read;
}

UserPhrases parseUserPhrases(std::string_view text, const fs::path& file) {
  UserPhrases read{file, {}, {}};
  forEachLine(text, [&read](std::string_view line, size_t) { read.phrases.emplace_back(line); });
  return read;
}

namespace {

// The file read and parsed, the reading's problems before the lines'.
template <class Parsed>
Parsed readAndParse(const fs::path& file, Parsed (*parse)(std::string_view, const fs::path&)) {
  std::vector<std::string> problems;
  const auto text = readText(file, problems);
  // A missing or unreadable file is parsed as empty text, so the result still names the file.
  Parsed read = parse(text.value_or(""), file);
  read.problems.insert(read.problems.begin(), problems.begin(), problems.end());
  return read;
}

}  // namespace

UserSettings readUserSettings(const fs::path& file) {
  return readAndParse(file, &parseUserSettings);
}

UserPhrases readUserPhrases(const fs::path& file) {
  return readAndParse(file, &parseUserPhrases);
}

}  // namespace nelo
