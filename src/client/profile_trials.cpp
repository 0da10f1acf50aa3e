/*
 * Keeps the state of trials on disk, in one folder: a subfolder named by the language tag is a
 * trial still waiting for its dictation, and "<tag>.json" is a verdict. The caller notes
 * profilesOnTrial before a dictation and hands that list to reportProfileVerdicts afterwards,
 * which waits for the verdicts, tells them and removes them.
 */
#include "client/profile_trials.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "client/terminal_text.h"
#include "storage/private_files.h"
#include "storage/user_folders.h"

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

// The judge loads the general model and decodes the dictation twice over: a few seconds for a
// sentence or two on these machines. Beyond this, the verdict is told at the next dictation.
constexpr auto kJudgeWait = std::chrono::seconds(20);

fs::path verdictFile(const fs::path& trials, const std::string& tag) {
  return trials / (tag + ".json");
}

void report(const fs::path& file, const std::string& tag, int fd) {
  std::ifstream in(file);
  // Parsing without exceptions turns a missing or broken file into a discarded value, which is no
  // object and so is passed over below.
  const auto verdict =
      nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  std::error_code ignored;
  // Removed before its content is looked at, so a harmless or unreadable verdict goes as well and
  // none is told twice.
  fs::remove(file, ignored);
  if (!verdict.is_object() || !verdict.value("farWorse", false)) return;
  const std::string locale = tag == "en-US" ? "" : " --locale " + tag;
  writeAll(fd, "nelo-dictate: your new personal model (" + tag +
                   ") heard your first dictation with it far worse than the general model: it "
                   "heard \"" +
                   verdict.value("said", "") + "\", the general model \"" +
                   verdict.value("heard", "") + "\". nelo-dictate --enrol --undo" + locale +
                   " brings back the model it replaced.\n");
}

}  // namespace

std::string putProfileOnTrial(const std::string& tag) {
  const auto trials = profileTrialsFolder();
  if (!trials) return "no home folder";
  std::error_code ignored;
  // An old verdict left here would be reported as if it were about the new profile.
  fs::remove(verdictFile(*trials, tag), ignored);
  if (auto error = makePrivateFolder(*trials / tag)) return error->localizedDescription;
  return {};
}

void withdrawProfileTrial(const std::string& tag) {
  const auto trials = profileTrialsFolder();
  if (!trials) return;
  std::error_code ignored;
  fs::remove_all(*trials / tag, ignored);
  fs::remove(verdictFile(*trials, tag), ignored);
}

std::vector<std::string> profilesOnTrial() {
  std::vector<std::string> tags;
  const auto trials = profileTrialsFolder();
  if (!trials) return tags;
  std::error_code error;
  // A folder that does not exist sets `error`, which ends the loop at once and leaves the list
  // empty.
  for (fs::directory_iterator it(*trials, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(".") && it->is_directory(error)) tags.push_back(name);
  }
  return tags;
}

void reportProfileVerdicts(const std::vector<std::string>& before, int fd) {
  const auto trials = profileTrialsFolder();
  if (!trials) return;
  std::error_code error;
  // A trial this dictation claimed: its folder has gone, and the judge is at work.
  const auto deadline = std::chrono::steady_clock::now() + kJudgeWait;
  for (const auto& tag : before) {
    // A tag whose folder is still there was not claimed and costs no wait. The deadline is shared,
    // so several claimed trials together wait 20 seconds at most, not 20 each.
    while (!fs::exists(*trials / tag, error) && !fs::exists(verdictFile(*trials, tag), error) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // Collected first, because report() deletes the files and the folder should not change while it
  // is being walked.
  std::vector<fs::path> verdicts;
  for (fs::directory_iterator it(*trials, error), end; !error && it != end; it.increment(error)) {
    const fs::path file = it->path();
    if (file.extension() == ".json" && !file.filename().string().starts_with(".")) {
      verdicts.push_back(file);
    }
  }
  for (const auto& file : verdicts) report(file, file.stem().string(), fd);
}

}  // namespace nelo::client
