#include "client/profile_update.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "client/enrolment/tool_runner.h"
#include "client/profile_trials.h"
#include "client/terminal_text.h"
#include "host/user_language.h"
#include "storage/language_folders.h"
#include "storage/private_files.h"
#include "storage/user_folders.h"

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

constexpr auto kCheckTimeLimit = std::chrono::seconds(60);

// Whether the user has asked to give up (Ctrl-C, or the terminal going away) since the update
// began. The decoders of the held-back check ask from threads of their own.
class GiveUp {
 public:
  explicit GiveUp(Interrupts& interrupts) : interrupts_(interrupts) {}
  // Once an interrupt has been seen the answer stays true, whatever a later take() reports, so
  // later stages still learn of it. The lock covers take() as well as the flag.
  bool operator()() {
    std::lock_guard lock(mutex_);
    if (!asked_) asked_ = interrupts_.take().interrupts > 0;
    return asked_;
  }

 private:
  Interrupts& interrupts_;
  std::mutex mutex_;
  bool asked_ = false;
};

// Every model's count on the recordings held back, and which adaptation the profile has, for
// those who want to know (and the benchmarks).
std::string detailsLine(const AdaptationOutcome& outcome) {
  const HeldBackErrors& errors = outcome.errors;
  std::string line = "details: word errors on the " + std::to_string(errors.words) +
                     " words held back: general model " + std::to_string(errors.general) +
                     ", stored mean " + std::to_string(errors.mean) + ", MLLR " +
                     std::to_string(errors.mllr) + ", MAP " + std::to_string(errors.map);
  if (errors.current) line += ", your model now " + std::to_string(*errors.current);
  return line + "; kept: " + adaptationName(outcome.kept);
}

// The outcome in a sentence: what the new profile does on the speaker's recordings held back,
// against the model it replaces (the general one at enrolment, the one in use when learning).
std::string resultLine(const ProfileUpdate& update, const AdaptationOutcome& outcome,
                       bool mustBeatCurrent) {
  const HeldBackErrors& errors = outcome.errors;
  const size_t now = heldBackErrorsOf(errors, outcome.kept);
  const size_t before = mustBeatCurrent ? errors.current.value_or(errors.general) : errors.general;
  const std::string held = "your held-back " + update.readings;
  const std::string of = " of " + std::to_string(errors.words) + " words";
  const std::string ready =
      std::string("your voice profile is ") + (mustBeatCurrent ? "updated" : "ready");
  if (now < before) {
    return ready + "; it cut errors on " + held + " from " + std::to_string(before) + " to " +
           std::to_string(now) + of;
  }
  return ready + "; on " + held + " it made as many errors as the general model, " +
         std::to_string(now) + of;
}

// Why the update was not kept, in the same words.
std::string refusalLine(const ProfileUpdate& update, const AdaptationOutcome& outcome) {
  const HeldBackErrors& errors = outcome.errors;
  std::string line = "the adapted model made " +
                     std::to_string(heldBackErrorsOf(errors, outcome.kept)) + " errors in the " +
                     std::to_string(errors.words) + " words of your held-back " + update.readings +
                     ", the general model " + std::to_string(errors.general);
  if (errors.current) line += " and the model you use now " + std::to_string(*errors.current);
  // Only fewer errors are worth a change: a tie with the general model keeps what is in use.
  const bool tie = heldBackErrorsOf(errors, outcome.kept) == errors.general;
  return line + ", so it was not kept" +
         (tie && !outcome.beatsGeneral ? ": no fewer than the general model's" : "") +
         (update.leavesRecordings ? " (the recordings are in " + update.work.string() + ")" : "");
}

}  // namespace

int failure(const std::string& message) {
  writeAll(STDERR_FILENO, "nelo-dictate: " + message + "\n");
  return 1;
}

std::string languageTag(const Options& options) {
  return options.locale.value_or(host::userLanguage());
}

std::optional<ModelFolder> generalModelFor(const std::string& tag) {
  auto general = findModelFolder(systemModelsFolder(), tag);
  if (!general) {
    failure("no installed speech model for " + tag + " to adapt (" + systemModelsFolder().string() +
            ")");
  }
  return general;
}

std::optional<fs::path> makeWorkDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over for /tmp. mkdtemp writes the chosen name over the X's in
  // place, so pattern holds the real path afterwards.
  std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/nelo-enrol-XXXXXX";
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return fs::path(pattern);
}

// The engine's helpers live in ../libexec/nelo-speech/ from it, as installed and as built.
fs::path helperBeside(const std::string& enginePath, const std::string& name) {
  return fs::path(enginePath).parent_path() / ".." / "libexec" / "nelo-speech" / name;
}

void forgetCachedMean(const std::string& tag) {
  const auto cache = userCacheFolder();
  if (const auto file = cache ? storedMeanFile(*cache, tag, /*perUser=*/true) : std::nullopt) {
    std::error_code ignored;
    fs::remove(*file, ignored);
  }
}

ModelFiles modelFilesIn(const fs::path& folder, const ModelFiles& general) {
  return {folder / general.acousticModel.filename(), folder / general.dictionary.filename(),
          folder / general.languageModel.filename()};
}

std::optional<std::string> checkPersonalModel(const std::string& enginePath,
                                              const ModelFolder& general, const ModelFiles& files,
                                              const fs::path& log,
                                              const std::function<bool()>& giveUp) {
  const fs::path checker = helperBeside(enginePath, "nelo-speech-model-check");
  const fs::path folder = files.acousticModel.parent_path();
  const ToolRun run{{checker.string(), folder.string(), files.acousticModel.string(),
                     files.dictionary.string(), files.languageModel.string(),
                     std::to_string(::getpid()), general.tag, general.files.acousticModel.string(),
                     general.files.dictionary.string(), general.files.languageModel.string()},
                    kCheckTimeLimit,
                    log,
                    giveUp};
  if (auto error = runTool(run))
    return "the adapted model does not pass the model check: " + *error;
  return std::nullopt;
}

int adaptAndInstall(ProfileUpdate& update, const std::vector<Recording>& recordings,
                    bool mustBeatCurrent) {
  const ModelFolder& general = update.general;
  ProfileStore& store = update.store;
  EnrolView& view = update.view;
  const fs::path& work = update.work;

  // The adaptation, into a folder beside the current profile, renamed into place once checked.
  // Ctrl-C stops it at once (the tools die with it, or are killed) and changes nothing.
  std::error_code fsError;
  if (auto failed = makePrivateFolder(store.root())) return failure(failed->localizedDescription);
  const fs::path staged = store.staging();
  fs::remove_all(staged, fsError);
  GiveUp giveUp(update.interrupts);
  const auto givenUp = [&] {
    fs::remove_all(staged, fsError);
    fs::remove_all(work, fsError);
    view.line(update.what + " given up; nothing changed");
    return 1;
  };
  const fs::path acousticName = general.files.acousticModel.filename();
  std::optional<fs::path> current;
  if (mustBeatCurrent && fs::is_directory(store.current() / acousticName, fsError)) {
    current = store.current() / acousticName;
  }
  const AdaptationRequest request{general.files,
                                  general.tag,
                                  recordings,
                                  work,
                                  staged / acousticName,
                                  [&view](const AdaptationProgress& at) { view.adapting(at); },
                                  current,
                                  [&giveUp] { return giveUp(); }};
  size_t heldBack = 0;
  for (size_t i = 0; i < recordings.size(); ++i) heldBack += isHeldBack(i, recordings.size());
  view.beginAdapting(recordings.size(), heldBack, update.readings);
  const auto adapted = adaptSpeaker(update.tools, request);
  const auto stoppedShort = [&view] {
    view.endAdapting(false);
    view.line("");
  };
  if (giveUp()) {
    stoppedShort();
    return givenUp();
  }
  if (const auto* error = std::get_if<std::string>(&adapted)) {
    stoppedShort();
    fs::remove_all(staged, fsError);
    return failure("adaptation failed: " + *error);
  }
  const auto& outcome = std::get<AdaptationOutcome>(adapted);
  if (!outcome.beatsGeneral || (mustBeatCurrent && !outcome.beatsCurrent)) {
    // The check did its work; it is saving that never begins.
    view.endAdapting(true);
    view.line("");
    view.line(detailsLine(outcome));
    fs::remove_all(staged, fsError);
    return failure(refusalLine(update, outcome));
  }
  for (const auto& file : {general.files.dictionary, general.files.languageModel}) {
    fs::create_symlink(file, staged / file.filename(), fsError);
    if (fsError) {
      stoppedShort();
      return failure("cannot write " + staged.string() + ": " + fsError.message());
    }
  }

  // The engine's model checker tries it in a process of its own before anything is replaced.
  const fs::path checkLog = work / "model-check.log";
  const auto check = [&](const fs::path& folder) {
    return checkPersonalModel(update.enginePath, general, modelFilesIn(folder, general.files),
                              checkLog, [&giveUp] { return giveUp(); });
  };
  if (giveUp()) {
    stoppedShort();
    return givenUp();
  }
  view.saving();
  if (auto error = store.install(staged, check)) {
    stoppedShort();
    if (giveUp()) return givenUp();
    return failure(error->localizedDescription + "; the model in use is unchanged");
  }
  forgetCachedMean(general.tag);
  // Its first dictation is judged by the general model too (profile_trials.h).
  const std::string notOnTrial = putProfileOnTrial(general.tag);
  fs::remove_all(work, fsError);
  view.endAdapting(true);
  view.line("");
  view.line(resultLine(update, outcome, mustBeatCurrent));
  view.line(detailsLine(outcome));
  view.line("it is kept in " + store.current().string());
  view.line("nelo-dictate --enrol --undo brings back the model you had before");
  if (!notOnTrial.empty()) {
    view.line("its first dictation will not be checked against the general model: " + notOnTrial);
  }
  return 0;
}

}  // namespace nelo::client
