#include "client/enrolment_run.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "client/enrolment/adaptation.h"
#include "client/enrolment/model_places.h"
#include "client/enrolment/profile_store.h"
#include "client/enrolment/prompts.h"
#include "client/enrolment/tool_runner.h"
#include "client/enrolment_input.h"
#include "client/enrolment_view.h"
#include "client/interrupts.h"
#include "client/prompt_recording.h"
#include "client/terminal_text.h"

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

// Shorter readings are a slip of the key, not a sentence.
constexpr double kShortestReading = 0.5;
constexpr auto kCheckTimeLimit = std::chrono::seconds(60);

int failure(const std::string& message) {
  writeAll(STDERR_FILENO, "nelo-dictate: " + message + "\n");
  return 1;
}

// The language to enrol for: --locale, else the user's locale (LANG), else American English.
std::string languageTag(const Options& options) {
  if (options.locale) return *options.locale;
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

// The engine's helpers live in ../libexec/nelo-speech/ from it, as installed and as built.
fs::path helperBeside(const std::string& enginePath, const std::string& name) {
  return fs::path(enginePath).parent_path() / ".." / "libexec" / "nelo-speech" / name;
}

// Whether the user has asked to give up (Ctrl-C, or the terminal going away) since the readings
// ended. The decoders of the held-back check ask from threads of their own.
class GiveUp {
 public:
  explicit GiveUp(Interrupts& interrupts) : interrupts_(interrupts) {}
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

std::optional<fs::path> makeWorkDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/nelo-enrol-XXXXXX";
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return fs::path(pattern);
}

void forgetCachedMean(const std::string& folderName) {
  if (const auto file = userMeanCacheFile(folderName)) {
    std::error_code ignored;
    fs::remove(*file, ignored);
  }
}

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
  const auto general = findModelFolder(systemModelRoot(), tag);
  if (!general) {
    return failure("no installed speech model for " + tag + " to adapt (" +
                   systemModelRoot().string() + ")");
  }
  const auto root = userModelRoot();
  if (!root) return failure("no home folder to keep a personal model in");
  ProfileStore store(*root, general->name);
  EnrolInput input(STDIN_FILENO);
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
  const size_t enough = std::min(kEnoughPrompts, total);
  std::vector<Recording> recordings;
  while (recordings.size() < total) {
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

  // The adaptation, into a folder beside the current profile, renamed into place once checked.
  // Ctrl-C stops it at once (the tools die with it, or are killed) and changes nothing.
  std::error_code fsError;
  fs::create_directories(*root, fsError);
  const fs::path staged = store.staging();
  fs::remove_all(staged, fsError);
  GiveUp giveUp(interrupts);
  const auto givenUp = [&] {
    fs::remove_all(staged, fsError);
    fs::remove_all(*work, fsError);
    view.line("enrolment given up; nothing changed");
    return 1;
  };
  const AdaptationRequest request{
      general->files,
      recordings,
      *work,
      staged / general->files.acousticModel.filename(),
      [&view](double fraction, const std::string& step) { view.progress(fraction, step); },
      [&giveUp] { return giveUp(); }};
  const auto adapted = adaptSpeaker(std::get<AdaptationTools>(tools), request);
  if (giveUp()) return givenUp();
  if (const auto* error = std::get_if<std::string>(&adapted)) {
    fs::remove_all(staged, fsError);
    return failure("adaptation failed: " + *error);
  }
  const auto& outcome = std::get<AdaptationOutcome>(adapted);
  const auto& errors = outcome.errors;
  view.line("word errors on the " + std::to_string(errors.words) +
            " words held back: general model " + std::to_string(errors.general) + ", stored mean " +
            std::to_string(errors.mean) + ", MLLR " + std::to_string(errors.mllr) + ", MAP " +
            std::to_string(errors.map));
  if (!outcome.beatsGeneral) {
    fs::remove_all(staged, fsError);
    return failure(
        "the adapted model did worse than the general model on the prompts held "
        "back, so it was not kept (the recordings are in " +
        work->string() + ")");
  }
  for (const auto& file : {general->files.dictionary, general->files.languageModel}) {
    fs::create_symlink(file, staged / file.filename(), fsError);
    if (fsError) return failure("cannot write " + staged.string() + ": " + fsError.message());
  }

  // The engine's model checker loads it in a process of its own before anything is replaced.
  const fs::path checker = helperBeside(enginePath, "nelo-speech-model-check");
  const fs::path checkLog = *work / "model-check.log";
  const auto check = [&](const fs::path& folder) -> std::optional<std::string> {
    const ToolRun run{
        {checker.string(), folder.string(),
         (folder / general->files.acousticModel.filename()).string(),
         (folder / general->files.dictionary.filename()).string(),
         (folder / general->files.languageModel.filename()).string(), std::to_string(::getpid())},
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
  forgetCachedMean(general->name);
  fs::remove_all(*work, fsError);
  view.line("your personal model (" + adaptationName(outcome.kept) + ") is in place in " +
            store.current().string() +
            "; nelo-dictate --enrol --undo brings back the previous one");
  return 0;
}

}  // namespace nelo::client
