/*
 * Takes an enrolment from the spoken prompts to the adapted model, or swaps the last one back.
 * runEnrolment settles the general model and the profile store first, since both paths need them,
 * then either hands over to undo or records prompts one by one into a temporary work folder. Only
 * accepted readings enter the list, and its length decides which prompt comes next. The list then
 * goes to adaptAndInstall with the same store, view and interrupts, and what that returns is the
 * exit status.
 */
#include "client/enrolment_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "client/enrolment/prompts.h"
#include "client/enrolment_input.h"
#include "client/profile_trials.h"
#include "client/profile_update.h"
#include "client/prompt_recording.h"
#include "storage/model_checksums.h"
#include "storage/user_folders.h"

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

// Shorter readings are a slip of the key, not a sentence.
constexpr double kShortestReading = 0.5;

// What the engine will dictate with from now on, told as it will find it: a personal model that
// is incomplete, damaged, or fails the model check leaves the general model in use.
std::string modelInUseLine(const ProfileStore& store, const ModelFolder& general,
                           const std::string& enginePath) {
  std::error_code error;
  const std::string again = "; --enrol --undo again swaps back";
  const std::string onGeneral = "the general model (" + general.folder.string() + ") is in use";
  const fs::path current = store.current();
  if (!fs::exists(current, error)) return onGeneral + again;
  const std::string yours = "your personal model in " + current.string();
  const auto files = readModelFolder(current);
  if (!files) return onGeneral + ": " + yours + " is incomplete" + again;
  const auto verdict = verifyModelChecksums(current);
  if (verdict.kind == ChecksumVerdict::Kind::changed) {
    return onGeneral + ": " + yours + " is damaged (" + verdict.reason + ")" + again;
  }
  // With no recorded checksums to compare, the files are tried in the engine's checker instead.
  // Without a work folder for its log the check counts as failed, and the general model is
  // reported as in use.
  if (verdict.kind == ChecksumVerdict::Kind::unrecorded) {
    const auto work = makeWorkDirectory();
    const auto failed = work ? checkPersonalModel(enginePath, general, *files,
                                                  *work / "model-check.log", [] { return false; })
                             : std::optional<std::string>("no temporary folder to check it in");
    if (work) fs::remove_all(*work, error);
    if (failed) return onGeneral + ": " + yours + " fails the model check" + again;
  }
  return yours + " is in use" + again;
}

int undo(ProfileStore& store, const ModelFolder& general, const std::string& enginePath,
         EnrolView& view) {
  const auto undone = store.undo();
  if (!undone.ok()) return failure(undone.error().localizedDescription);
  // The cached mean and the trial are dropped only after the swap succeeded, so a failed undo
  // leaves both alone. The line printed next reads the store as the swap left it.
  forgetCachedMean(general.tag);
  withdrawProfileTrial(general.tag);
  view.line(modelInUseLine(store, general, enginePath));
  return 0;
}

}  // namespace

int runEnrolment(const Options& options, const std::string& enginePath) {
  // What enrolment writes, and the training tools it runs, describes the user's voice: readings,
  // features, logs and models are theirs alone.
  ::umask(077);
  const std::string tag = languageTag(options);
  const auto general = generalModelFor(tag);
  if (!general) return 1;
  const auto root = userModelsFolder();
  if (!root) return failure("no home folder to keep a personal model in");
  ProfileStore store(*root, general->tag);
  EnrolInput input(STDIN_FILENO);
  EnrolView view(STDOUT_FILENO, input.terminal() && isatty(STDOUT_FILENO));
  // Undoing needs neither prompts nor adaptation tools, so it branches off before the lack of
  // either could end the run.
  if (options.undo) return undo(store, *general, enginePath, view);

  const auto read = readPrompts(enrolmentPromptsFile(general->tag));
  if (const auto* error = std::get_if<std::string>(&read)) {
    return failure("no enrolment prompts for " + tag + ": " + *error);
  }

  const auto tools = findAdaptationTools(defaultSphinxtrainDirectory(),
                                         helperBeside(enginePath, "nelo-speech-replay"));
  if (const auto* error = std::get_if<std::string>(&tools)) return failure(*error);
  const auto work = makeWorkDirectory();
  if (!work) return failure("cannot make a working folder in the temporary directory");
  const std::string recorder = helperBeside(enginePath, "nelo-speech-record").string();

  // The readings.
  Interrupts interrupts;
  const auto& prompts = std::get<std::vector<std::string>>(read);
  const size_t total = std::min(prompts.size(), options.prompts.value_or(prompts.size()));
  // Capped so that a short run never asks for more prompts than it has: with a total of 3 and a
  // larger kEnoughPrompts, reading all 3 ends the loop by itself.
  const size_t enough = std::min(kEnoughPrompts, total);
  std::vector<Recording> recordings;
  while (recordings.size() < total) {
    // The number of readings kept so far is also the position of the prompt to show and the number
    // in the file name, so a repeated take shows the same prompt and records to the same path.
    const size_t index = recordings.size();
    const fs::path file = *work / ("reading" + std::to_string(index) + ".wav");
    view.prompt(index + 1, total, prompts[index], enough);
    const auto take = recordPrompt(recorder, options.device, file, input, interrupts, view);
    using Kind = PromptTake::Kind;
    if (take.kind == Kind::failed) return failure(take.error);
    if (take.kind == Kind::quit) {
      fs::remove_all(*work);
      view.line("enrolment given up; nothing changed");
      return 1;
    }
    if (take.kind == Kind::finish) {
      // The prompt on screen is not counted: if 10 are enough, finishing works from prompt 11 on,
      // when index is 10, and that prompt's own take is left out.
      if (index >= enough) break;
      view.note("please read at least " + std::to_string(enough) + " prompts first");
      continue;
    }
    if (take.kind == Kind::redo) continue;
    view.recorded(take.seconds);
    if (take.seconds < kShortestReading) {
      view.note("that was too short; once more please");
      continue;
    }
    recordings.push_back({file, prompts[index]});
  }

  ProfileUpdate update{
      enginePath, "enrolment", "prompts", *general,  std::get<AdaptationTools>(tools),
      store,      *work,       view,      interrupts};
  return adaptAndInstall(update, recordings, /*mustBeatCurrent=*/false);
}

}  // namespace nelo::client
