#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/enrolment/adaptation.h"
#include "client/enrolment_view.h"
#include "client/interrupts.h"
#include "client/options.h"
#include "storage/model_folders.h"
#include "storage/profile_store.h"

namespace nelo::client {

// What enrolment and learning from past dictations share: the language and its general model,
// the per-user store, a working folder, and adapting the model to the speaker's recordings and
// putting the result in place once it has been checked.
struct ProfileUpdate {
  std::string enginePath;
  std::string what;      // "enrolment", "learning": names it in the messages
  std::string readings;  // "prompts", "dictations": what the recordings are
  ModelFolder general;
  AdaptationTools tools;
  ProfileStore store;
  std::filesystem::path work;  // made for this update; removed once the update is in place
  EnrolView& view;
  Interrupts& interrupts;
  // Whether a model not kept leaves the recordings in `work` for the user (enrolment's readings)
  // or the caller removes them (copies of kept dictations).
  bool leavesRecordings = true;
};

// Writes "nelo-dictate: message" on standard error; the exit status of a failure.
int failure(const std::string& message);

// The language to adapt: --locale, else the user's locale (LANG), else American English.
std::string languageTag(const Options& options);

// The installed model of the language (the system's, in systemModelsFolder()), to adapt; none,
// once that has been said, without one.
std::optional<ModelFolder> generalModelFor(const std::string& tag);

// A fresh private folder under $TMPDIR (or /tmp), or none.
std::optional<std::filesystem::path> makeWorkDirectory();

// The engine's helper `name`, beside it as installed and as built.
std::filesystem::path helperBeside(const std::string& enginePath, const std::string& name);

// Adapts the general model to the recordings and installs the result as the speaker's profile,
// unless it does worse than the general model on the recordings held back, or, with
// `mustBeatCurrent`, no better than the model now in use (the profile, else the general model).
// Ctrl-C gives up at once and changes nothing. The exit status: 0 installed, 1 not (the reason is
// written).
int adaptAndInstall(ProfileUpdate& update, const std::vector<Recording>& recordings,
                    bool mustBeatCurrent);

// The model files of a profile folder: named as the general model's.
ModelFiles modelFilesIn(const std::filesystem::path& folder, const ModelFiles& general);

// Runs the engine's model checker on a personal model of the general model's language, as the
// engine does before it uses one it has no record of: it must load, and hear a test recording
// as the general model does. The reason when it fails (the checker's output is in `log`).
std::optional<std::string> checkPersonalModel(const std::string& enginePath,
                                              const ModelFolder& general, const ModelFiles& files,
                                              const std::filesystem::path& log,
                                              const std::function<bool()>& giveUp);

// Drops the mean the engine keeps for the per-user model of the language, so that the next
// dictation starts from the new profile's own.
void forgetCachedMean(const std::string& tag);

}  // namespace nelo::client
