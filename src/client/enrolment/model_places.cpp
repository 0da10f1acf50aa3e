/*
 * Maps a language tag or model folder name to places on disk: the installed model's files, the
 * per-user models, the kept dictations and the cached mean. Names are compared through lowered(),
 * while paths shared with the engine are built through canonicalTag(), so both spellings of a
 * folder lead to the same file. The per-user functions return nothing when the user's data or
 * cache folder is unknown.
 */
#include "client/enrolment/model_places.h"

#include <algorithm>
#include <cctype>

#include "storage/user_folders.h"

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

// Underscores become dashes too, so "en_US" and "en-us" compare equal. The unsigned char parameter
// matters because tolower is undefined for negative values.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  std::replace(text.begin(), text.end(), '_', '-');
  return text;
}

// The tag the engine gives a folder name: language in lower case, a two-letter region in upper.
std::string canonicalTag(const std::string& name) {
  std::string tag = lowered(name);
  const auto dash = tag.find('-');
  // Exactly two characters must follow the first dash: "en_us" has 5 - 2 - 1 = 2 and becomes
  // "en-US", while "en-us-x" has 4 and stays in lower case.
  if (dash != std::string::npos && tag.size() - dash - 1 == 2) {
    for (size_t i = dash + 1; i < tag.size(); ++i) tag[i] = char(std::toupper(tag[i]));
  }
  return tag;
}

}  // namespace

std::optional<ModelFolder> findModelFolder(const fs::path& root, const std::string& tag) {
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (lowered(name) != lowered(tag) || !it->is_directory(error)) continue;
    ModelFolder folder{name, {}};
    for (fs::directory_iterator file(it->path(), error); !error && file != end;
         file.increment(error)) {
      const std::string fileName = file->path().filename().string();
      if (file->is_directory(error) && fs::exists(file->path() / "mdef", error)) {
        folder.files.acousticModel = file->path();
      } else if (fileName.ends_with(".dict")) {
        // The language model test below leaves out names containing "-phone.", since a phone model
        // such as "en-us-phone.lm.bin" has the same ending and could otherwise take the word
        // model's place.
        folder.files.dictionary = file->path();
      } else if (fileName.ends_with(".lm.bin") && fileName.find("-phone.") == std::string::npos) {
        folder.files.languageModel = file->path();
      }
    }
    // A folder with the right name but lacking one of the three parts does not end the search;
    // another spelling of the name may still be complete.
    if (!folder.files.acousticModel.empty() && !folder.files.dictionary.empty() &&
        !folder.files.languageModel.empty()) {
      return folder;
    }
  }
  return std::nullopt;
}

fs::path systemModelRoot() {
  return "/usr/share/pocketsphinx/model";
}

std::optional<fs::path> userModelRoot() {
  if (const auto data = userDataFolder()) return *data / "models";
  return std::nullopt;
}

std::optional<fs::path> keptDictationsFolder(const std::string& folderName) {
  if (const auto data = userDataFolder()) return *data / "dictations" / canonicalTag(folderName);
  return std::nullopt;
}

std::optional<fs::path> userMeanCacheFile(const std::string& folderName) {
  // For the folder "en-us" this gives "cepstral-mean-en-US-user". The name has to match the
  // engine's exactly for the caller to reach the same file.
  const std::string file = "cepstral-mean-" + canonicalTag(folderName) + "-user";
  if (const auto cache = userCacheFolder()) return *cache / file;
  return std::nullopt;
}

}  // namespace nelo::client
