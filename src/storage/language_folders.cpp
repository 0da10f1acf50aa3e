/*
 * Builds per-language storage paths, each by way of languageOfFolderName(), which turns a name
 * into a tag fit to be a single path component, or into nothing. The path builders pass that
 * nothing on and create no files.
 */
#include "storage/language_folders.h"

#include <algorithm>
#include <cctype>

#include "base/bcp47.h"

namespace nelo {

namespace fs = std::filesystem;

std::optional<std::string> languageOfFolderName(std::string_view name) {
  if (name.empty() || name.front() == '.') return std::nullopt;
  const auto tag = parsedBcp47(Locale{std::string(name)});
  if (!tag || tag->empty()) return std::nullopt;
  // "de-DE" gives "de"; without a hyphen find() returns npos and the whole tag is taken.
  const std::string language = tag->substr(0, tag->find('-'));
  // Takes unsigned char because std::isalpha is undefined for negative char values.
  const auto isLetter = [](unsigned char c) { return std::isalpha(c) != 0; };
  const auto isNameChar = [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; };
  // With only letters, digits and hyphens, no dot or separator can lead the path out of its root.
  if (language.empty() || !std::all_of(language.begin(), language.end(), isLetter) ||
      !std::all_of(tag->begin(), tag->end(), isNameChar)) {
    return std::nullopt;
  }
  return tag;
}

std::optional<fs::path> languageFolder(const fs::path& root, std::string_view tag) {
  if (const auto name = languageOfFolderName(tag)) return root / *name;
  return std::nullopt;
}

std::optional<fs::path> storedMeanFile(const fs::path& cacheFolder, std::string_view tag,
                                       bool perUser) {
  const auto name = languageOfFolderName(tag);
  if (!name) return std::nullopt;
  // A tag parsed as "de-DE" gives "cepstral-mean-de-DE-user" when perUser is set.
  return cacheFolder / ("cepstral-mean-" + *name + (perUser ? "-user" : "-system"));
}

std::optional<fs::path> learnedLanguageModelFile(const fs::path& learnedFolder,
                                                 std::string_view tag) {
  if (const auto folder = languageFolder(learnedFolder, tag)) return *folder / "learned.lm.bin";
  return std::nullopt;
}

}  // namespace nelo
