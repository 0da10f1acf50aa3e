/*
 * Finds a language's installed data relative to the running executable and reads the enrolment
 * prompts from it, trimming each line and refusing a file that yields none.
 */
#include "client/enrolment/prompts.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace nelo::client {

namespace fs = std::filesystem;

fs::path languageDataFolder(const std::string& tag) {
  std::string language = tag.substr(0, tag.find_first_of("-_"));
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  std::error_code error;
  // An executable in /usr/bin gives /usr/bin/../share/nelo-speech/en for "en-US", so a relocated
  // installation or a build tree finds its own data.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return self.parent_path() / ".." / "share" / "nelo-speech" / language;
}

fs::path enrolmentPromptsFile(const std::string& tag) {
  return languageDataFolder(tag) / "enrolment-prompts.txt";
}

std::variant<std::vector<std::string>, std::string> readPrompts(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return "cannot read " + file.string();
  std::vector<std::string> prompts;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && std::isspace((unsigned char)line.back())) line.pop_back();
    const auto start = line.find_first_not_of(" \t");
    // The test looks at the first character after any indentation, so an indented '#' line is left
    // out as well.
    if (start == std::string::npos || line[start] == '#') continue;
    prompts.push_back(line.substr(start));
  }
  // getline stops alike at the end of the file and on a read error; bad() tells them apart, so a
  // partly read list is not returned as complete.
  if (in.bad()) return "cannot read " + file.string();
  if (prompts.empty()) return file.string() + " holds no prompts";
  return prompts;
}

}  // namespace nelo::client
