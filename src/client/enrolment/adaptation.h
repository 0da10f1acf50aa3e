#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/enrolment/adaptation_tools.h"
#include "storage/model_folders.h"

namespace nelo::client {

// One prompt as the speaker read it: a 16 kHz mono WAV file and the words of the prompt, in
// the dictionary's spelling.
struct Recording {
  std::filesystem::path audio;
  std::string text;
};

// The general model of the language, as installed.
using GeneralModel = ModelFiles;

// The steps of an adaptation, in the order they run.
enum class AdaptationStep { features, mean, mllr, map, check, writing };

// Where an adaptation is: its step, and within it `done` of `total` pieces of work where the
// step can count them (the check: held-back recordings decoded, by all the models together),
// else 0 of 0.
struct AdaptationProgress {
  AdaptationStep step = AdaptationStep::features;
  size_t done = 0;
  size_t total = 0;
};

// The step's short technical name ("MLLR"), for logs and benchmarks.
std::string stepName(AdaptationStep step);

struct AdaptationRequest {
  GeneralModel model;
  std::string language = "en-US";  // the model's language, as the engine names it
  std::vector<Recording> recordings;
  std::filesystem::path workDirectory;  // exists; every tool's files and logs go here
  std::filesystem::path profile;        // the adapted acoustic model folder to write; absent
  // Called on the calling thread as each step begins, and while the check runs each time its
  // count moves (polled a few times a second).
  std::function<void(const AdaptationProgress&)> progress = [](const AdaptationProgress&) {};
  // The speaker's profile now in use, if any (its acoustic model folder): the check decodes with
  // it too, so that an update can be kept only when it does better.
  std::optional<std::filesystem::path> current = std::nullopt;
  // Asked while the tools run, from several threads at once: once true, the running tools are
  // killed, no other starts, and adaptation ends with an error.
  std::function<bool()> abandoned = [] { return false; };
};

// What the speaker's own words, held back from adaptation, gave with each model.
struct HeldBackErrors {
  size_t words = 0;
  size_t general = 0;             // the general model, its mean carried over from prompt to prompt
  size_t mean = 0;                // the general model starting from the speaker's stored mean
  size_t mllr = 0;                // that, with the means moved by MLLR
  size_t map = 0;                 // that, with every parameter moved by MAP
  std::optional<size_t> current;  // the profile now in use, when there is one
};

enum class Adaptation { mean, mllr, map };

struct AdaptationOutcome {
  Adaptation kept = Adaptation::mean;  // the one written to the profile
  HeldBackErrors errors;
  bool beatsGeneral = false;  // fewer errors than the general model: worth keeping
  // Fewer errors than the model now in use: the profile, or the general model without one.
  bool beatsCurrent = false;
};

// Measures the speaker's cepstral mean, adapts the model with MLLR and then MAP on most of the
// recordings, and decodes the rest with each to choose (chooseAdaptation). Writes the chosen
// model to request.profile.
// What went wrong otherwise, naming the log to read.
std::variant<AdaptationOutcome, std::string> adaptSpeaker(const AdaptationTools& tools,
                                                          const AdaptationRequest& request);

// The adaptation to keep, from the errors on the prompts held back: MLLR unless it does worse
// than the mean alone; MAP when it does better than both, or as well as the better of the two
// and `mapFitsBetter(that one)` (asked only then) says it fits the held-back speech more closely.
Adaptation chooseAdaptation(const HeldBackErrors& errors,
                            const std::function<bool(Adaptation)>& mapFitsBetter);

// Which recordings are held back to check the adaptation: every fifth, and at least one when
// there are two or more.
bool isHeldBack(size_t index, size_t count);

std::string adaptationName(Adaptation adaptation);

// The errors on the prompts held back of one of the adaptations.
size_t heldBackErrorsOf(const HeldBackErrors& errors, Adaptation adaptation);

}  // namespace nelo::client
