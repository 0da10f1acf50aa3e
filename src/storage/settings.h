#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nelo {

// The settings that nelo-speech's front ends (nelo-dictate, the input method) share, in files
// the user writes by hand in userConfigFolder():
//
//   settings   one `key = value` a line (spaces around either are dropped); keys are lower case
//   phrases    one contextual phrase a line, each made likelier in every dictation
//
// In both, blank lines and lines whose first character other than a space or a tab is '#' say
// nothing. This reader knows where the files are and how their lines are written, and nothing of
// what a key means: each program takes the keys it knows, ignores the others (so that one file
// serves them all), and reports a value it cannot use with the setting's place, then goes on
// with its own default. A key given twice takes its last value.

struct Setting {
  std::string key;
  std::string value;  // may be empty
  size_t line = 0;    // its line in the file, from 1
};

// What a settings file holds, and what of it could not be read.
struct UserSettings {
  std::filesystem::path file;
  std::vector<Setting> settings;  // in the file's order
  // One line each, "FILE:LINE: what is wrong" (or "FILE: ..." for the whole file), for the
  // program to report. The lines they name were skipped.
  std::vector<std::string> problems;

  // The last setting of `key`, or none.
  const Setting* find(std::string_view key) const;
  // "FILE:LINE", where a setting is, for a program's message about its value.
  std::string placeOf(const Setting& setting) const;
};

struct UserPhrases {
  std::filesystem::path file;
  std::vector<std::string> phrases;  // in the file's order, without the spaces around them
  std::vector<std::string> problems;
};

// Where the two files are; none without a configuration folder (no absolute home). Only the
// paths: nothing is created.
std::optional<std::filesystem::path> userSettingsFile();
std::optional<std::filesystem::path> userPhrasesFile();

// A file larger than this is read up to its last whole line before it, with a problem saying so:
// a file that size is no list written by hand (and the engine takes 256 KiB of phrases at most).
constexpr size_t kLargestSettingsFile = 1 << 20;

// Reads a file. One that does not exist holds nothing and is no problem: most users have none.
UserSettings readUserSettings(const std::filesystem::path& file);
UserPhrases readUserPhrases(const std::filesystem::path& file);

// The same for text already read; `file` names it in the problems.
UserSettings parseUserSettings(std::string_view text, const std::filesystem::path& file);
UserPhrases parseUserPhrases(std::string_view text, const std::filesystem::path& file);

}  // namespace nelo
