#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace nelo::client {

// The folder of a language's data files as installed with nelo-dictate, and as built:
// ../share/nelo-speech/<language>/ from the folder of the running executable, the language being
// the tag's first part ("en" for "en-US" or "en_GB").
std::filesystem::path languageDataFolder(const std::string& tag);

// The file of everyday sentences for a speaker to read in that language, in the pronunciation
// dictionary's spelling (data/<language>/enrolment-prompts.txt in the sources).
std::filesystem::path enrolmentPromptsFile(const std::string& tag);

// The prompts of such a file in their order: one a line, blank lines and lines that start with
// '#' left out. The reason when it cannot be read or holds none.
std::variant<std::vector<std::string>, std::string> readPrompts(const std::filesystem::path& file);

// The speaker may stop after this many prompts.
constexpr size_t kEnoughPrompts = 20;

}  // namespace nelo::client
