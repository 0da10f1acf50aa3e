// enrolment-bench adapt PROMPTS.tsv N WORK TEST.tsv...
// enrolment-bench decode ACOUSTIC-MODEL TEST.tsv WORK
//
// adapt: adapts the general en-US model with the first N readings of PROMPTS.tsv (lines of
// "file.wav<TAB>words") as nelo-dictate --enrol does, timing each step, then counts the word
// errors on the readings of each TEST.tsv with each adaptation (stored mean, MLLR, MAP; WORK keeps
// them), under the name of the list's folder. decode: the word errors of one acoustic model, the
// general one for instance, on TEST.tsv. One JSON object on standard output.
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#include "client/enrolment/adaptation.h"
#include "client/enrolment/held_back_check.h"
#include "client/enrolment/replay.h"
#include "client/enrolment/word_errors.h"
#include "storage/model_folders.h"

using namespace nelo::client;
namespace fs = std::filesystem;

namespace {

// The first tab divides a line: later tabs stay in the words, and a line without one is skipped.
// The file name is kept as written, so a relative one is taken from the working directory, not
// from the list's folder. A list that cannot be opened gives an empty result.
std::vector<Recording> readList(const fs::path& file) {
  std::ifstream in(file);
  std::vector<Recording> recordings;
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) recordings.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return recordings;
}

// User plus system time of the child processes that have ended and been waited for; one still
// running is not in it. The figure accumulates over the life of this process, so main reads it
// before and after the adaptation and reports the difference.
double childCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

[[noreturn]] void quit(const std::string& message) {
  std::cerr << "enrolment-bench: " << message << "\n";
  std::exit(1);
}

// The general en-US model, as the engine's replay tool decodes with it.
ReplayModel generalReplay(const nelo::ModelFolder& general) {
  return {general.files.acousticModel, general.files.dictionary, general.files.languageModel,
          "en-US", /*perUser=*/false};
}

// The word errors of a model on the readings of a list, each decoded as a dictation, one after
// the other, as the engine decodes a user's dictations.
size_t errorsOf(const AdaptationTools& tools, const ReplayModel& model,
                const std::vector<Recording>& readings, const fs::path& prefix) {
  const auto errors = heldBackErrors(tools, model, readings, prefix);
  if (const auto* error = std::get_if<std::string>(&errors)) quit(*error);
  return std::get<size_t>(errors);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const auto found = findAdaptationTools(
      defaultSphinxtrainDirectory(),
      self.parent_path() / ".." / ".." / "libexec" / "nelo-speech" / "nelo-speech-replay");
  if (const auto* error = std::get_if<std::string>(&found)) quit(*error);
  const auto& tools = std::get<AdaptationTools>(found);
  const auto general = nelo::findModelFolder(nelo::systemModelsFolder(), "en-US");
  if (!general) quit("no en-US model");

  if (args.size() == 4 && args[0] == "decode") {
    const fs::path work = args[3];
    fs::remove_all(work);  // as adapt does: the model links of a run before are not made again
    fs::create_directories(work);
    ReplayModel model = generalReplay(*general);
    if (fs::path(args[1]) != general->files.acousticModel) {
      model.acousticModel = args[1];
      model.perUser = true;
    }
    nlohmann::json result{{"errors", errorsOf(tools, model, readList(args[2]), work / "decode")}};
    std::cout << result.dump() << "\n";
    return 0;
  }
  if (args.size() < 5 || args[0] != "adapt") quit("usage: see the comment at the top");

  const fs::path work = args[3];
  fs::remove_all(work);
  fs::create_directories(work / "adaptation");
  auto recordings = readList(args[1]);
  recordings.resize(std::min(recordings.size(), size_t(std::stoul(args[2]))));

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const double cpuBefore = childCpuSeconds();
  std::map<std::string, double> stepSeconds;
  std::string step;
  auto stepStart = start;
  const AdaptationRequest request{.model = general->files,
                                  .recordings = recordings,
                                  .workDirectory = work / "adaptation",
                                  .profile = work / "profile",
                                  .progress = [&](const AdaptationProgress& progress) {
                                    const std::string next = stepName(progress.step);
                                    if (next == step) return;
                                    const auto now = Clock::now();
                                    if (!step.empty())
                                      stepSeconds[step] +=
                                          std::chrono::duration<double>(now - stepStart).count();
                                    step = next;
                                    stepStart = now;
                                  }};
  const auto adapted = adaptSpeaker(tools, request);
  if (const auto* error = std::get_if<std::string>(&adapted)) quit(*error);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = childCpuSeconds() - cpuBefore;
  const auto& outcome = std::get<AdaptationOutcome>(adapted);

  const fs::path models = work / "adaptation";
  nlohmann::json tests;
  // Each list is decoded on its own, as a separate run of dictations would be.
  for (auto list = args.begin() + 4; list != args.end(); ++list) {
    const std::string name = fs::path(*list).parent_path().filename().string();
    const fs::path testWork = work / name;
    fs::create_directories(testWork);
    const auto readings = readList(*list);
    size_t words = 0;
    for (const auto& reading : readings) words += wordErrors(reading.text, "");
    ReplayModel model = generalReplay(*general);
    model.perUser = true;
    nlohmann::json counts{{"words", words}};
    for (const char* adaptation : {"mean", "mllr", "map"}) {
      model.acousticModel = models / adaptation;
      counts[adaptation] = errorsOf(tools, model, readings, testWork / adaptation);
    }
    tests[name] = counts;
  }
  nlohmann::json result{{"prompts", recordings.size()},
                        {"seconds", seconds},
                        {"childCpuSeconds", cpu},
                        {"stepSeconds", stepSeconds},
                        {"kept", adaptationName(outcome.kept)},
                        {"keptOverGeneral", outcome.beatsGeneral},
                        {"heldBack",
                         {{"words", outcome.errors.words},
                          {"general", outcome.errors.general},
                          {"mean", outcome.errors.mean},
                          {"mllr", outcome.errors.mllr},
                          {"map", outcome.errors.map}}},
                        {"tests", tests}};
  std::cout << result.dump() << "\n";
  return 0;
}
