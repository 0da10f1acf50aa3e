#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nelo {

// What nelo-speech keeps per language lives in a folder (or a file) named by the language's
// BCP-47 tag as ICU canonicalises it: "en-US", "de", "zh-Hant-TW", the names the documents show.
// Every reader and writer names them through these functions, so that the engine and each front
// end find the same folder for a language.

// The tag a folder name stands for ("en-us", "en_US" and "en-US" all stand for "en-US"), or none
// when the name is hidden (a leading dot: staging and kept folders), names no language, or
// holds anything but letters, digits and hyphens once canonical. A tag from here names a folder
// under a root and nothing else.
std::optional<std::string> languageOfFolderName(std::string_view name);

// The folder of that language under `root`; none when the tag names no language.
std::optional<std::filesystem::path> languageFolder(const std::filesystem::path& root,
                                                    std::string_view tag);

// The file in `cacheFolder` that keeps the last dictation's cepstral mean for the language's
// model: the per-user one and the system's are kept apart ("cepstral-mean-en-US-user").
std::optional<std::filesystem::path> storedMeanFile(const std::filesystem::path& cacheFolder,
                                                    std::string_view tag, bool perUser);

// The language model learned from the user's own text, in its language's folder under
// `learnedFolder` (learnedDataFolder()). Kept apart from the per-user acoustic model, whose
// folder enrolment replaces and undo swaps: what was learned from text survives both.
std::optional<std::filesystem::path> learnedLanguageModelFile(
    const std::filesystem::path& learnedFolder, std::string_view tag);

}  // namespace nelo
