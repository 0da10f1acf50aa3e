/*
 * Leads a speaker through the prompts, collecting one recording for each, and hands the collection
 * to the adaptation that installs the new model. The general model for the language, the home
 * folder and the store come first, because undo needs them and nothing more. The adaptation tools
 * are looked up before any prompt is shown, so a missing tool is reported before the speaker has
 * read anything. During the readings, the number of recordings kept is the only progress state: it
 * picks the next prompt and decides when finishing is allowed.
 */
#include "client/enrolment_run.h"

#include <unistd.h>

#include <filesystem>

#include "client/enrolment/prompts.h"
#include "client/enrolment_input.h"
#include "client/profile_update.h"
#include "client/prompt_recording.h"

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

// Shorter readings are a slip of the key, not a sentence.
constexpr double kShortestReading = 0.5;

// The cached mean is forgotten only after the store has switched models, so a failed undo leaves
// it alone.
int undo(ProfileStore& store, const std::string& folderName, EnrolView& view) {
  const auto undone = store.undo();
  if (const auto* error = std::get_if<std::string>(&undone)) return failure(*error);
  forgetCachedMean(folderName);
  view.line(std::get<ProfileStore::Undone>(undone).generalModel
                ? "the general model is back in use; --enrol --undo again restores your profile"
                : "the previous personal model is back in use");
  return 0;
}

}  // namespace

int runEnrolment(const Options& options, const std::string& enginePath) {
  const std::string tag = languageTag(options);
  const auto general = generalModelFor(tag);
  if (!general) return 1;
  const auto root = userModelRoot();
  if (!root) return failure("no home folder to keep a personal model in");
  ProfileStore store(*root, general->name);
  EnrolInput input(STDIN_FILENO);
  // In-place redrawing needs both ends to be a terminal; with either one redirected, the view
  // prints plain lines.
  EnrolView view(STDOUT_FILENO, input.terminal() && isatty(STDOUT_FILENO));
  if (options.undo) return undo(store, general->name, view);

  const auto tools = findAdaptationTools(defaultSphinxtrainDirectory());
  if (const auto* error = std::get_if<std::string>(&tools)) return failure(*error);
  const auto work = makeWorkDirectory();
  if (!work) return failure("cannot make a working folder in the temporary directory");
  const std::string recorder = helperBeside(enginePath, "nelo-speech-record").string();

  // The readings.
  Interrupts interrupts;
  const auto& prompts = enrolmentPrompts();
  const size_t total = std::min(prompts.size(), options.prompts.value_or(prompts.size()));
  // Capped by the total, so a run limited to 5 prompts asks for 5 readings, not 20.
  const size_t enough = std::min(kEnoughPrompts, total);
  std::vector<Recording> recordings;
  while (recordings.size() < total) {
    const size_t index = recordings.size();
    // Named by the number of readings kept so far, so a repeated reading gets the same path as the
    // one it replaces.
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
      // The take that ends in a finish is not kept. With 20 needed, finishing works from prompt 21
      // on, when index is 20.
      if (index >= enough) break;
      view.note("please read at least " + std::to_string(enough) + " prompts first");
      continue;
    }
    // Going round without adding a recording is what shows the same prompt again.
    if (take.kind == Kind::redo) continue;
    view.recorded(take.seconds);
    if (take.seconds < kShortestReading) {
      view.note("that was too short; once more please");
      continue;
    }
    // Each recording is paired with the text of the prompt that was on show when it was made.
    recordings.push_back({file, prompts[index]});
  }

  ProfileUpdate update{
      enginePath, "enrolment", "prompts", *general,  std::get<AdaptationTools>(tools),
      store,      *work,       view,      interrupts};
  return adaptAndInstall(update, recordings, /*mustBeatCurrent=*/false);
}

}  // namespace nelo::client
