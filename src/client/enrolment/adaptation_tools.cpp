/*
 * Locates the external programs an adaptation runs, or reports the first one missing as a message
 * for the user. findAdaptationTools works in three passes: the training programs at fixed names in
 * one directory, then two programs searched for along PATH, then the replay tool at the path its
 * caller gives. Each pass returns at its first failure, so the result is either a struct with
 * every path filled or one message, not a partly filled struct.
 */
#include "client/enrolment/adaptation_tools.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <tuple>

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

// The regular-file test is needed because access() with X_OK also succeeds on a directory that can
// be searched. With the error_code overload, a path that does not exist answers false instead of
// throwing.
bool isExecutable(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty entry, as in "/usr/bin::/bin", would make the candidate relative to the working
    // directory, so it is passed over.
    if (folder.empty()) continue;
    if (const fs::path candidate = fs::path(folder) / name; isExecutable(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::string missing(const std::string& program, const std::string& package) {
  return "speaker adaptation needs " + program + ", which is missing: install the Debian package " +
         package + " (apt install " + package + ")";
}

}  // namespace

fs::path defaultSphinxtrainDirectory() {
  const char* directory = std::getenv("NELO_SPHINXTRAIN_DIR");
  // Only an absolute path is accepted; an empty or relative value counts as unset, which keeps the
  // result independent of the working directory.
  return directory && directory[0] == '/' ? fs::path(directory) : fs::path("/usr/lib/sphinxtrain");
}

std::variant<AdaptationTools, std::string> findAdaptationTools(const fs::path& sphinxtrainDirectory,
                                                               const fs::path& replay) {
  AdaptationTools tools;
  // The table pairs pointers to the fields of `tools` with file names, so the loop fills the
  // struct as it checks.
  const std::pair<fs::path*, const char*> trainers[] = {{&tools.bw, "bw"},
                                                        {&tools.mllrSolve, "mllr_solve"},
                                                        {&tools.mllrTransform, "mllr_transform"},
                                                        {&tools.mapAdapt, "map_adapt"},
                                                        {&tools.mkSendump, "mk_s2sendump"}};
  for (const auto& [path, name] : trainers) {
    *path = sphinxtrainDirectory / name;
    if (!isExecutable(*path)) return missing(path->string(), "sphinxtrain");
  }
  const std::tuple<fs::path*, const char*, const char*> programs[] = {
      {&tools.featureExtractor, "sphinx_fe", "sphinxbase-utils"},
      {&tools.mdefConvert, "pocketsphinx_mdef_convert", "pocketsphinx"}};
  for (const auto& [path, name, package] : programs) {
    const auto found = onPath(name);
    if (!found) return missing(name, package);
    *path = *found;
  }
  if (!isExecutable(replay)) {
    return "speaker adaptation needs " + replay.string() +
           ", which is missing: reinstall nelo-speech";
  }
  tools.replay = replay;
  return tools;
}

}  // namespace nelo::client
