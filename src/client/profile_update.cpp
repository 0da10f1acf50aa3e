/*
 * Adapts a general speech model to one speaker's recordings and swaps the result in for the
 * profile in use. The work happens in a staging folder: the adapted model goes there, has to do
 * well enough on held-back recordings, gets links to the unchanged parts and is test-loaded as
 * part of the store's install. The adaptation, the test load and the steps between them ask one
 * shared object whether the user has interrupted. The functions ahead of that choose the language
 * and its model, make the work folder and locate helper programs.
 */
#include "client/profile_update.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "client/enrolment/tool_runner.h"
#include "client/terminal_text.h"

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

std::string errorsLine(const HeldBackErrors& errors) {
  std::string line = "word errors on the " + std::to_string(errors.words) +
                     " words held back: general model " + std::to_string(errors.general) +
                     ", stored mean " + std::to_string(errors.mean) + ", MLLR " +
                     std::to_string(errors.mllr) + ", MAP " + std::to_string(errors.map);
  if (errors.current) line += ", your model now " + std::to_string(*errors.current);
  return line;
}

}  // namespace

int failure(const std::string& message) {
  writeAll(STDERR_FILENO, "nelo-dictate: " + message + "\n");
  return 1;
}

std::string languageTag(const Options& options) {
  if (options.locale) return *options.locale;
  // The first variable that is set and not empty decides. de_DE.UTF-8 is cut to de_DE; C or POSIX
  // ends the search at en-US instead of trying the next variable.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string tag(value);
    tag = tag.substr(0, tag.find_first_of(".@"));
    if (tag == "C" || tag == "POSIX") break;
    return tag;
  }
  return "en-US";
}

std::optional<ModelFolder> generalModelFor(const std::string& tag) {
  auto general = findModelFolder(systemModelRoot(), tag);
  if (!general) {
    failure("no installed speech model for " + tag + " to adapt (" + systemModelRoot().string() +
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

void forgetCachedMean(const std::string& folderName) {
  if (const auto file = userMeanCacheFile(folderName)) {
    std::error_code ignored;
    fs::remove(*file, ignored);
  }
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
  fs::create_directories(store.current().parent_path(), fsError);
  const fs::path staged = store.staging();
  // Anything already at the staging path could end up mixed into the new profile.
  fs::remove_all(staged, fsError);
  GiveUp giveUp(update.interrupts);
  // Giving up also deletes the work folder, recordings included, which a failed adaptation or a
  // rejected model leaves in place.
  const auto givenUp = [&] {
    fs::remove_all(staged, fsError);
    fs::remove_all(work, fsError);
    view.line(update.what + " given up; nothing changed");
    return 1;
  };
  const fs::path acousticName = general.files.acousticModel.filename();
  std::optional<fs::path> current;
  // Without a profile holding an acoustic model of this name, current stays empty and the request
  // carries nothing to compare with.
  if (mustBeatCurrent && fs::is_directory(store.current() / acousticName, fsError)) {
    current = store.current() / acousticName;
  }
  const AdaptationRequest request{
      general.files,
      recordings,
      work,
      staged / acousticName,
      [&view](double fraction, const std::string& step) { view.progress(fraction, step); },
      current,
      [&giveUp] { return giveUp(); }};
  const auto adapted = adaptSpeaker(update.tools, request);
  // Asked before the error is looked at, because an interrupted adaptation may come back as an
  // error too and should read as given up, not as failed.
  if (giveUp()) return givenUp();
  if (const auto* error = std::get_if<std::string>(&adapted)) {
    fs::remove_all(staged, fsError);
    return failure("adaptation failed: " + *error);
  }
  const auto& outcome = std::get<AdaptationOutcome>(adapted);
  view.line(errorsLine(outcome.errors));
  // beatsCurrent counts only with mustBeatCurrent, while beatsGeneral is required in either case
  // and is the first to decide the message.
  if (!outcome.beatsGeneral || (mustBeatCurrent && !outcome.beatsCurrent)) {
    fs::remove_all(staged, fsError);
    return failure(std::string("the adapted model did ") +
                   (outcome.beatsGeneral ? "no better than the model you use now"
                                         : "worse than the general model") +
                   " on the " + update.readings +
                   " held back, so it was not kept (the recordings are in " + work.string() + ")");
  }
  // The dictionary and the language model are linked, not copied, so the profile depends on the
  // general model's files staying where they are.
  for (const auto& file : {general.files.dictionary, general.files.languageModel}) {
    fs::create_symlink(file, staged / file.filename(), fsError);
    if (fsError) return failure("cannot write " + staged.string() + ": " + fsError.message());
  }

  // The engine's model checker loads it in a process of its own before anything is replaced.
  const fs::path checker = helperBeside(update.enginePath, "nelo-speech-model-check");
  const fs::path checkLog = work / "model-check.log";
  // install receives this as a callback, so the folder to load is an argument and the file paths
  // are built from it rather than from staged.
  const auto check = [&](const fs::path& folder) -> std::optional<std::string> {
    const ToolRun run{
        {checker.string(), folder.string(), (folder / acousticName).string(),
         (folder / general.files.dictionary.filename()).string(),
         (folder / general.files.languageModel.filename()).string(), std::to_string(::getpid())},
        kCheckTimeLimit,
        checkLog,
        [&giveUp] { return giveUp(); }};
    if (auto error = runTool(run)) return "the adapted model does not load: " + *error;
    return std::nullopt;
  };
  if (giveUp()) return givenUp();
  if (auto error = store.install(staged, check)) {
    if (giveUp()) return givenUp();
    return failure(*error + "; the model in use is unchanged");
  }
  // Done only after the install has succeeded: any earlier, a failed check would cost the model
  // still in use its cached mean.
  forgetCachedMean(general.name);
  fs::remove_all(work, fsError);
  view.line("your personal model (" + adaptationName(outcome.kept) + ") is in place in " +
            store.current().string() +
            "; nelo-dictate --enrol --undo brings back the previous one");
  return 0;
}

}  // namespace nelo::client
