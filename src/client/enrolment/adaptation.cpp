#include "client/enrolment/adaptation.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>

#include "client/enrolment/held_back_check.h"
#include "client/enrolment/mixture_weights.h"
#include "client/enrolment/replay.h"
#include "client/enrolment/stored_mean.h"
#include "client/enrolment/tool_runner.h"
#include "client/enrolment/word_errors.h"

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

// Far beyond what each step takes for forty prompts (a few seconds), so only a hung tool
// reaches them.
constexpr auto kShortStep = std::chrono::seconds(60);
constexpr auto kCountStep = std::chrono::seconds(300);

// The model's feature settings, as the training tools need them on their command line.
const std::vector<std::string> kFeatureOptions = {
    "-feat", "1s_c_d_dd", "-svspec", "0-12/13-25/26-38", "-agc", "none"};

// A file that cannot be opened reads as empty text.
std::string readText(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> writeText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::trunc);
  out << text;
  // Flushing pushes buffered bytes out before the check, so this one test covers a failed open, a
  // failed write and a full disk.
  if (!out.flush()) return "cannot write " + file.string();
  return std::nullopt;
}

std::string idOf(size_t index) {
  const std::string number = std::to_string(index);
  // Pads to two digits: 7 gives "prompt07", 12 gives "prompt12" and 100 gives "prompt100".
  return "prompt" + std::string(number.size() < 2 ? 1 : 0, '0') + number;
}

// The "-cmn" setting of a feat.params text; the training tools must normalise as the model does.
std::string cmnOf(const std::string& featParams) {
  std::istringstream in(featParams);
  for (std::string line; std::getline(in, line);) {
    // The prefix with its space is five characters, so "-cmn live" gives "live". The first such
    // line wins, and a text without one gives "batch".
    if (line.starts_with("-cmn ")) return line.substr(5);
  }
  return "batch";
}

// What the tool steps of one adaptation share. It holds references to adaptSpeaker's arguments, so
// it must not outlive that call.
struct Work {
  const AdaptationTools& tools;
  const AdaptationRequest& request;
  fs::path dir;
  std::string cmn;

  fs::path log(const std::string& step) const { return dir / (step + ".log"); }
  // The step of bw's run that writes its counts into `accumulators`, which names its log.
  static std::string countStep(const fs::path& accumulators) {
    // Counts in "counts-mean" are logged in "bw-counts-mean.log". Each accumulator folder thus has
    // its own log, which adaptSpeaker can find again to read the fit from.
    return "bw-" + accumulators.filename().string();
  }

  std::optional<std::string> run(const std::string& step, std::vector<std::string> command,
                                 std::chrono::seconds limit = kShortStep) const {
    // Handing over request.abandoned with each command is what lets a cancelled adaptation stop
    // during a tool's run.
    return runTool({std::move(command), limit, log(step), request.abandoned});
  }

  // Counts how the prompts of `part` ("adapt" or "held") fit the model in `model`.
  std::optional<std::string> count(const fs::path& model, const fs::path& accumulators,
                                   const std::string& part = "adapt") const {
    std::error_code error;
    fs::create_directories(accumulators, error);
    // The control file, the transcription and mdef.txt must already be in the work directory.
    // `part` picks the first two, so "held" reads held.ctl and held.transcription.
    std::vector<std::string> command{tools.bw.string(),
                                     "-hmmdir",
                                     model.string(),
                                     "-moddeffn",
                                     (dir / "mdef.txt").string(),
                                     "-ts2cbfn",
                                     ".ptm.",
                                     "-cmn",
                                     cmn,
                                     "-dictfn",
                                     request.model.dictionary.string(),
                                     "-fdictfn",
                                     (request.model.acousticModel / "noisedict").string(),
                                     "-ctlfn",
                                     (dir / (part + ".ctl")).string(),
                                     "-lsnfn",
                                     (dir / (part + ".transcription")).string(),
                                     "-accumdir",
                                     accumulators.string(),
                                     "-cepdir",
                                     (dir / "features").string(),
                                     "-cepext",
                                     "mfc",  // with a leading dot bw looks for a long time
                                     "-timing",
                                     "no"};
    command.insert(command.end(), kFeatureOptions.begin(), kFeatureOptions.end());
    return run(countStep(accumulators), command, kCountStep);
  }
};

// How many recordings the replay tool has decoded so far: it logs a line for each.
size_t decodedRecordings(const fs::path& log) {
  std::ifstream in(log);
  size_t decoded = 0;
  for (std::string line; std::getline(in, line);) decoded += line.starts_with("decoded ") ? 1 : 0;
  return decoded;
}

std::optional<std::string> copyFolder(const fs::path& from, const fs::path& to) {
  std::error_code error;
  // Without an overwrite option the copy fails on a file that already exists, so the target must
  // not hold files from an earlier run.
  fs::copy(from, to, fs::copy_options::recursive, error);
  if (error) return "cannot copy " + from.string() + " to " + to.string() + ": " + error.message();
  return std::nullopt;
}

}  // namespace

Adaptation chooseAdaptation(const HeldBackErrors& errors,
                            const std::function<bool(Adaptation)>& mapFitsBetter) {
  Adaptation kept = Adaptation::mean;
  size_t best = errors.mean;
  // A tie goes to MLLR: with 5 errors for both the mean and MLLR, MLLR is kept and 5 becomes the
  // number MAP has to meet.
  if (errors.mllr <= best) {
    kept = Adaptation::mllr;
    best = errors.mllr;
  }
  // With 4 errors for the mean, 6 for MLLR and 3 for MAP, MAP wins here. With 4 for MAP the
  // callback is asked about the mean, and with 5 the mean is kept without asking.
  if (errors.map < best) return Adaptation::map;
  // A few held-back prompts often leave MAP with the same errors as the best of the others; how
  // closely each fits that speech still tells a model that learnt the voice from one that learnt
  // only the prompts.
  if (errors.map == best && mapFitsBetter(kept)) return Adaptation::map;
  return kept;
}

bool isHeldBack(size_t index, size_t count) {
  if (count < 2) return false;
  // Fewer than five recordings have no fifth one, so the last is held back. Ten recordings hold
  // back indices 4 and 9; seven hold back only index 4.
  if (count < 5) return index == count - 1;
  return index % 5 == 4;
}

std::string stepName(AdaptationStep step) {
  switch (step) {
    case AdaptationStep::features:
      return "features";
    case AdaptationStep::mean:
      return "cepstral mean";
    case AdaptationStep::mllr:
      return "MLLR";
    case AdaptationStep::map:
      return "MAP";
    case AdaptationStep::check:
      return "checking on the prompts held back";
    case AdaptationStep::writing:
      return "writing";
  }
  return {};
}

size_t heldBackErrorsOf(const HeldBackErrors& errors, Adaptation adaptation) {
  switch (adaptation) {
    case Adaptation::mean:
      return errors.mean;
    case Adaptation::mllr:
      return errors.mllr;
    case Adaptation::map:
      return errors.map;
  }
  return errors.mean;
}

std::string adaptationName(Adaptation adaptation) {
  switch (adaptation) {
    case Adaptation::mean:
      return "stored mean";
    case Adaptation::mllr:
      return "stored mean and MLLR";
    case Adaptation::map:
      return "stored mean, MLLR and MAP";
  }
  return {};
}

std::variant<AdaptationOutcome, std::string> adaptSpeaker(const AdaptationTools& tools,
                                                          const AdaptationRequest& request) {
  const fs::path& dir = request.workDirectory;
  const fs::path& general = request.model.acousticModel;
  Work work{tools, request, dir, cmnOf(readText(general / "feat.params"))};
  std::error_code fsError;

  // The prompts: audio under ids the tools can name, split into adaptation and check.
  request.progress({AdaptationStep::features});
  fs::create_directories(dir / "audio", fsError);
  fs::create_directories(dir / "features", fsError);
  std::string allIds, adaptIds, heldIds, transcription, heldTranscription;
  std::vector<Recording> held;
  std::vector<fs::path> adaptAudio;
  const size_t count = request.recordings.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string id = idOf(i);
    const fs::path audio = dir / "audio" / (id + ".wav");
    fs::copy_file(request.recordings[i].audio, audio, fs::copy_options::overwrite_existing,
                  fsError);
    if (fsError) return "cannot copy " + request.recordings[i].audio.string();
    allIds += id + "\n";
    if (isHeldBack(i, count)) {
      heldIds += id + "\n";
      heldTranscription += "<s> " + request.recordings[i].text + " </s> (" + id + ")\n";
      held.push_back({audio, request.recordings[i].text});
    } else {
      adaptIds += id + "\n";
      transcription += "<s> " + request.recordings[i].text + " </s> (" + id + ")\n";
      adaptAudio.push_back(audio);
    }
  }
  if (held.empty() || adaptAudio.empty()) {
    return std::string("adaptation needs at least two prompts read");
  }
  for (const auto& [file, text] : {std::pair{"all.ctl", allIds},
                                   {"adapt.ctl", adaptIds},
                                   {"held.ctl", heldIds},
                                   {"adapt.transcription", transcription},
                                   {"held.transcription", heldTranscription}}) {
    if (auto error = writeText(dir / file, text)) return *error;
  }
  if (auto error = work.run(
          "sphinx_fe",
          {tools.featureExtractor.string(), "-argfile", (general / "feat.params").string(),
           "-samprate", "16000", "-c", (dir / "all.ctl").string(), "-di", (dir / "audio").string(),
           "-do", (dir / "features").string(), "-ei", "wav", "-eo", "mfc", "-mswav", "yes"})) {
    return *error;
  }

  // The stored mean: the general model, starting from the speaker's own cepstral mean. Measured
  // on their speech alone, as the decoder hears it: the silence around each reading would pull
  // it far from where a dictation's running mean settles, and every dictation starts from it.
  request.progress({AdaptationStep::mean});
  const ReplayModel generalReplay{general, request.model.dictionary, request.model.languageModel,
                                  request.language, /*perUser=*/false};
  const auto mean =
      speechCepstralMean(tools, generalReplay, adaptAudio, dir / "speech-mean", request.abandoned);
  if (const auto* error = std::get_if<std::string>(&mean)) return *error;
  const fs::path base = dir / "mean";
  if (auto error = copyFolder(general, base)) return *error;
  if (auto error = writeText(
          base / "feat.params",
          withInitialMean(readText(general / "feat.params"), std::get<std::vector<float>>(mean)))) {
    return *error;
  }
  // The training tools need the weights unquantised and the model definition as text.
  const auto weights = readSendump(general / "sendump");
  if (const auto* error = std::get_if<std::string>(&weights)) return *error;
  if (auto error =
          writeMixtureWeights(std::get<MixtureWeights>(weights), base / "mixture_weights")) {
    return *error;
  }
  if (auto error =
          work.run("mdef_convert", {tools.mdefConvert.string(), "-text",
                                    (general / "mdef").string(), (dir / "mdef.txt").string()})) {
    return *error;
  }

  // MLLR: one transform of all the means.
  request.progress({AdaptationStep::mllr});
  if (auto error = work.count(base, dir / "counts-mean")) return *error;
  if (auto error =
          work.run("mllr_solve",
                   {tools.mllrSolve.string(), "-meanfn", (base / "means").string(), "-varfn",
                    (base / "variances").string(), "-outmllrfn", (dir / "mllr_matrix").string(),
                    "-accumdir", (dir / "counts-mean").string()})) {
    return *error;
  }
  const fs::path mllr = dir / "mllr";
  if (auto error = copyFolder(base, mllr)) return *error;
  fs::remove(mllr / "means", fsError);
  if (auto error = work.run(
          "mllr_transform",
          {tools.mllrTransform.string(), "-inmeanfn", (base / "means").string(), "-outmeanfn",
           (mllr / "means").string(), "-mllrmat", (dir / "mllr_matrix").string()})) {
    return *error;
  }

  // MAP on top of MLLR: every parameter moves towards the speech it has seen.
  request.progress({AdaptationStep::map});
  if (auto error = work.count(mllr, dir / "counts-mllr")) return *error;
  const fs::path map = dir / "map";
  if (auto error = copyFolder(mllr, map)) return *error;
  if (auto error = work.run("map_adapt", {tools.mapAdapt.string(),
                                          "-moddeffn",
                                          (dir / "mdef.txt").string(),
                                          "-ts2cbfn",
                                          ".ptm.",
                                          "-meanfn",
                                          (mllr / "means").string(),
                                          "-varfn",
                                          (mllr / "variances").string(),
                                          "-mixwfn",
                                          (mllr / "mixture_weights").string(),
                                          "-tmatfn",
                                          (mllr / "transition_matrices").string(),
                                          "-accumdir",
                                          (dir / "counts-mllr").string(),
                                          "-mapmeanfn",
                                          (map / "means").string(),
                                          "-mapvarfn",
                                          (map / "variances").string(),
                                          "-mapmixwfn",
                                          (map / "mixture_weights").string(),
                                          "-maptmatfn",
                                          (map / "transition_matrices").string()})) {
    return *error;
  }
  if (auto error = work.run("mk_s2sendump", {tools.mkSendump.string(), "-pocketsphinx", "yes",
                                             "-moddeffn", (dir / "mdef.txt").string(), "-mixwfn",
                                             (map / "mixture_weights").string(), "-sendumpfn",
                                             (map / "sendump").string(), "-mwfloor", "1e-12"})) {
    return *error;
  }

  // The check on the prompts held back: each model decodes them as the engine would decode them
  // as dictations, one after the other, from the mean a first dictation with it starts from.
  AdaptationOutcome outcome;
  for (const auto& recording : held) outcome.errors.words += wordErrors(recording.text, "");
  // The decodes are independent, each on one core and mostly loading the language model: all at
  // once, they finish in about half the time on two cores. Each writes its own files, and says in
  // its log as it finishes each recording how far the check has come.
  const auto profileReplay = [&](const fs::path& acousticModel) {
    return ReplayModel{acousticModel, request.model.dictionary, request.model.languageModel,
                       request.language, /*perUser=*/true};
  };
  std::vector<std::tuple<const char*, ReplayModel, size_t*>> checks = {
      {"general", generalReplay, &outcome.errors.general},
      {"mean", profileReplay(base), &outcome.errors.mean},
      {"mllr", profileReplay(mllr), &outcome.errors.mllr},
      {"map", profileReplay(map), &outcome.errors.map}};
  if (request.current) {
    outcome.errors.current = 0;
    checks.emplace_back("current", profileReplay(*request.current), &*outcome.errors.current);
  }
  const auto prefixOf = [&dir](const char* name) { return dir / ("check-" + std::string(name)); };
  AdaptationProgress checked{AdaptationStep::check, 0, checks.size() * held.size()};
  request.progress(checked);
  std::vector<std::future<std::variant<size_t, std::string>>> decodes;
  for (const auto& check : checks) {
    decodes.push_back(std::async(std::launch::async, [&tools, &request, &held, &check, &prefixOf] {
      return heldBackErrors(tools, std::get<1>(check), held, prefixOf(std::get<0>(check)),
                            request.abandoned);
    }));
  }
  for (auto& decode : decodes) {
    while (decode.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
      size_t done = 0;
      for (const auto& check : checks) {
        done += decodedRecordings(fs::path(prefixOf(std::get<0>(check)).string() + ".log"));
      }
      if (done != checked.done) {
        checked.done = std::min(done, checked.total);
        request.progress(checked);
      }
    }
  }
  std::optional<std::string> failed;
  for (size_t i = 0; i < decodes.size(); ++i) {
    const auto counted = decodes[i].get();
    if (const auto* error = std::get_if<std::string>(&counted)) {
      if (!failed) failed = *error;
      continue;
    }
    *std::get<2>(checks[i]) = std::get<size_t>(counted);
  }
  if (!failed && checked.done != checked.total) {
    checked.done = checked.total;
    request.progress(checked);
  }
  if (failed) return *failed;
  const auto& errors = outcome.errors;
  std::optional<std::string> fitFailed;
  const auto folderOf = [&](Adaptation adaptation) {
    return adaptation == Adaptation::map ? map : adaptation == Adaptation::mllr ? mllr : base;
  };
  outcome.kept = chooseAdaptation(errors, [&](Adaptation other) -> bool {
    // bw aligns the held-back prompts with their words under both models; two short runs.
    std::optional<double> fit[2];
    const fs::path models[2] = {folderOf(other), map};
    for (int i = 0; i < 2; ++i) {
      const fs::path counts = dir / ("held-counts-" + models[i].filename().string());
      if (auto error = work.count(models[i], counts, "held")) {
        fitFailed = *error;
        return false;
      }
      fit[i] = frameLikelihood(readText(work.log(Work::countStep(counts))));
    }
    // A fit bw could not measure (it aligned none of the prompts) is no reason to prefer MAP.
    return fit[0] && fit[1] && *fit[1] > *fit[0];
  });
  if (fitFailed) return *fitFailed;
  const fs::path chosen = folderOf(outcome.kept);
  const size_t best = heldBackErrorsOf(errors, outcome.kept);
  // Strictly fewer: a profile that only ties is a change without a gain, and may still hear the
  // speaker worse than the held-back prompts could show.
  outcome.beatsGeneral = best < errors.general;
  outcome.beatsCurrent = best < errors.current.value_or(errors.general);

  // The profile: the chosen model as PocketSphinx reads it, without the training tools' files.
  request.progress({AdaptationStep::writing});
  fs::create_directories(request.profile, fsError);
  for (fs::directory_iterator it(chosen, fsError), end; !fsError && it != end;
       it.increment(fsError)) {
    const auto name = it->path().filename();
    if (name == "mixture_weights") continue;
    fs::copy_file(it->path(), request.profile / name, fsError);
    if (fsError) break;
  }
  if (fsError) return "cannot write " + request.profile.string() + ": " + fsError.message();
  return outcome;
}

}  // namespace nelo::client
