#include "client/learning_run.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "client/enrolment/kept_dictations.h"
#include "client/enrolment/prompts.h"
#include "client/profile_update.h"
#include "storage/language_folders.h"
#include "storage/private_files.h"
#include "storage/user_folders.h"

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWorkPrefix = ".learning-";

// Learning works on copies of the kept dictations (and features made from them): they are the
// user's voice, so they stay in the dictations' own private folder, where --learn off deletes
// them with the rest. A run that was killed leaves its folder behind: the next one removes it.
void removeAbandonedWork(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kWorkPrefix)) continue;
    const pid_t owner = pid_t(std::atol(name.c_str() + std::string(kWorkPrefix).size()));
    if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

// Removes the copies from the working folder on every way out; the tools' logs stay, since a
// failure names one, until the next run or --learn off.
class WorkCopies {
 public:
  explicit WorkCopies(fs::path work) : work_(std::move(work)) {}
  ~WorkCopies() {
    std::error_code error;
    std::vector<fs::path> copies;
    for (fs::recursive_directory_iterator it(work_, error), end; !error && it != end;
         it.increment(error)) {
      if (!it->is_directory(error) && it->path().extension() != ".log") copies.push_back(*it);
    }
    for (const auto& copy : copies) fs::remove(copy, error);
    bool logs = false;
    for (fs::recursive_directory_iterator it(work_, error), end; !error && it != end;
         it.increment(error)) {
      logs = logs || it->path().extension() == ".log";
    }
    if (!logs) fs::remove_all(work_, error);
  }
  WorkCopies(const WorkCopies&) = delete;
  WorkCopies& operator=(const WorkCopies&) = delete;

 private:
  fs::path work_;
};

}  // namespace

int runLearning(const Options& options, const std::string& enginePath) {
  // What enrolment writes, and the training tools it runs, describes the user's voice: readings,
  // features, logs and models are theirs alone.
  ::umask(077);
  const std::string tag = languageTag(options);
  const auto general = generalModelFor(tag);
  if (!general) return 1;
  const auto dictations = keptDictationsFolder();
  const auto folder = dictations ? languageFolder(*dictations, general->tag) : std::nullopt;
  const auto root = userModelsFolder();
  if (!folder || !root) return failure("no home folder to keep dictations in");
  EnrolView view(STDOUT_FILENO, isatty(STDOUT_FILENO));
  std::error_code fsError;
  switch (*options.learn) {
    case Options::Learn::on:
      // The user's voice: for them alone.
      if (auto failed = makePrivateFolder(*folder)) return failure(failed->localizedDescription);
      view.line("nelo-speech now keeps what you dictate in " + general->tag +
                " (the audio and the words it heard) in " + folder->string() +
                "; nelo-dictate --learn now adapts your model to it, --learn off deletes it");
      return 0;
    case Options::Learn::off:
      // With the folder go the copies and logs of any learning run.
      fs::remove_all(*folder, fsError);
      if (fsError) return failure("cannot delete " + folder->string() + ": " + fsError.message());
      view.line("nothing you dictate is kept any more, and what was kept is deleted");
      return 0;
    case Options::Learn::now:
      break;
  }

  removeAbandonedWork(*folder);
  const auto kept = keptRecordings(*folder, general->files.dictionary);
  for (const auto& damaged : kept.damaged) view.line("left out, damaged: " + damaged);
  const auto& recordings = kept.usable;
  if (recordings.size() < kEnoughPrompts) {
    return failure(std::to_string(recordings.size()) + " of your dictated sentences are kept (" +
                   folder->string() + ")" + (kept.damaged.empty() ? "" : " and usable") +
                   "; learning needs at least " + std::to_string(kEnoughPrompts) +
                   (fs::is_directory(*folder, fsError)
                        ? ": dictate some more first"
                        : ": turn keeping on with --learn on, then dictate"));
  }
  const auto tools = findAdaptationTools(defaultSphinxtrainDirectory(),
                                         helperBeside(enginePath, "nelo-speech-replay"));
  if (const auto* error = std::get_if<std::string>(&tools)) return failure(*error);
  const fs::path work = *folder / (kWorkPrefix + std::to_string(::getpid()));
  fs::remove_all(work, fsError);
  if (auto failed = makePrivateFolder(work)) return failure(failed->localizedDescription);
  const WorkCopies removed(work);
  Interrupts interrupts;
  ProfileUpdate update{enginePath,
                       "learning",
                       "dictations",
                       *general,
                       std::get<AdaptationTools>(tools),
                       ProfileStore(*root, general->tag),
                       work,
                       view,
                       interrupts,
                       /*leavesRecordings=*/false};
  return adaptAndInstall(update, recordings, /*mustBeatCurrent=*/true);
}

}  // namespace nelo::client
