#include "client/learning_run.h"

#include <unistd.h>

#include <filesystem>

#include "client/enrolment/kept_dictations.h"
#include "client/enrolment/prompts.h"
#include "client/profile_update.h"

namespace nelo::client {

namespace fs = std::filesystem;

int runLearning(const Options& options, const std::string& enginePath) {
  const std::string tag = languageTag(options);
  const auto general = generalModelFor(tag);
  if (!general) return 1;
  const auto folder = keptDictationsFolder(general->name);
  const auto root = userModelRoot();
  if (!folder || !root) return failure("no home folder to keep dictations in");
  EnrolView view(STDOUT_FILENO, isatty(STDOUT_FILENO));
  std::error_code fsError;
  switch (*options.learn) {
    case Options::Learn::on:
      fs::create_directories(folder->parent_path(), fsError);
      // The user's voice: for them alone.
      fs::create_directory(*folder, fsError);
      fs::permissions(*folder, fs::perms::owner_all, fsError);
      if (fsError) return failure("cannot make " + folder->string() + ": " + fsError.message());
      view.line("nelo-speech now keeps what you dictate in " + tag + " (the audio and the words " +
                "it heard) in " + folder->string() +
                "; nelo-dictate --learn now adapts your model to it, --learn off deletes it");
      return 0;
    case Options::Learn::off:
      fs::remove_all(*folder, fsError);
      if (fsError) return failure("cannot delete " + folder->string() + ": " + fsError.message());
      view.line("nothing you dictate is kept any more, and what was kept is deleted");
      return 0;
    case Options::Learn::now:
      break;
  }

  const auto recordings = keptRecordings(*folder, general->files.dictionary);
  if (recordings.size() < kEnoughPrompts) {
    return failure(
        std::to_string(recordings.size()) + " of your dictated sentences are kept (" +
        folder->string() + "); learning needs at least " + std::to_string(kEnoughPrompts) +
        (fs::is_directory(*folder, fsError) ? ": dictate some more first"
                                            : ": turn keeping on with --learn on, then dictate"));
  }
  const auto tools = findAdaptationTools(defaultSphinxtrainDirectory());
  if (const auto* error = std::get_if<std::string>(&tools)) return failure(*error);
  const auto work = makeWorkDirectory();
  if (!work) return failure("cannot make a working folder in the temporary directory");
  Interrupts interrupts;
  ProfileUpdate update{enginePath,
                       "learning",
                       "dictations",
                       *general,
                       std::get<AdaptationTools>(tools),
                       ProfileStore(*root, general->name),
                       *work,
                       view,
                       interrupts};
  return adaptAndInstall(update, recordings, /*mustBeatCurrent=*/true);
}

}  // namespace nelo::client
