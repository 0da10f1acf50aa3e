/*
 * Runs the engine's replay tool over recordings and reads back its results, one JSON object a
 * line. Both public functions go through runReplay, which builds the command, waits for the tool
 * and parses its output file; they differ in the options passed and in what they take from the
 * lines. replayDictations wants one text per recording, speechCepstralMean a single line with a
 * mean. Any failure comes back as a message instead of a result.
 */
#include "client/enrolment/replay.h"

#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "client/enrolment/tool_runner.h"

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

// Far beyond what decoding forty prompts takes (about half a second of processor time per
// second of speech), so only a hung tool reaches it.
constexpr auto kReplayTimeLimit = std::chrono::seconds(300);

// The tool's lines, or what went wrong.
std::variant<std::vector<nlohmann::json>, std::string> runReplay(
    const AdaptationTools& tools, const ReplayModel& model, const std::vector<fs::path>& recordings,
    const fs::path& workPrefix, const std::function<bool()>& abandoned,
    const std::vector<std::string>& options) {
  // The output and the log are both named after workPrefix, so runs that may overlap, or whose
  // logs must be kept, need different prefixes.
  const fs::path output = workPrefix.string() + ".json";
  std::vector<std::string> command{tools.replay.string(),
                                   "--output",
                                   output.string(),
                                   "--acoustic-model",
                                   model.acousticModel.string(),
                                   "--dictionary",
                                   model.dictionary.string(),
                                   "--language-model",
                                   model.languageModel.string(),
                                   "--tag",
                                   model.tag,
                                   "--parent",
                                   std::to_string(::getpid())};
  if (model.perUser) command.push_back("--per-user");
  command.insert(command.end(), options.begin(), options.end());
  for (const auto& recording : recordings) command.push_back(recording.string());
  const fs::path log = workPrefix.string() + ".log";
  // A failed, timed-out or abandoned run returns here, before the output file is looked at.
  if (auto error = runTool({command, kReplayTimeLimit, log, abandoned})) return *error;
  std::vector<nlohmann::json> lines;
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) {
    // The false argument turns off exceptions: a malformed line gives a discarded value, which is
    // not an object. Valid JSON of another kind, such as a bare 42, is refused by the same test,
    // and so is an empty line, so later code can look up keys in every element.
    auto parsed = nlohmann::json::parse(line, nullptr, false);
    if (!parsed.is_object()) return output.string() + " holds a line that is not JSON";
    lines.push_back(std::move(parsed));
  }
  return lines;
}

std::optional<std::vector<float>> meanOf(const nlohmann::json& line) {
  // contains() has to come first, because operator[] on a const JSON object requires the key to
  // exist.
  if (!line.contains("mean") || !line["mean"].is_array() || line["mean"].empty()) {
    return std::nullopt;
  }
  std::vector<float> mean;
  for (const auto& value : line["mean"]) {
    // get<float>() throws on a value that is not a number. One such element rejects the whole
    // mean, since dropping it would shift the later coefficients.
    if (!value.is_number()) return std::nullopt;
    mean.push_back(value.get<float>());
  }
  return mean;
}

}  // namespace

std::variant<std::vector<std::string>, std::string> replayDictations(
    const AdaptationTools& tools, const ReplayModel& model, const std::vector<fs::path>& recordings,
    const fs::path& workPrefix, const std::function<bool()>& abandoned) {
  const auto ran = runReplay(tools, model, recordings, workPrefix, abandoned, {});
  if (const auto* error = std::get_if<std::string>(&ran)) return *error;
  std::vector<std::string> heard;
  for (const auto& line : std::get<std::vector<nlohmann::json>>(ran)) {
    // Lines without a text under "heard" are passed over here and show up as a shortfall in the
    // count below. An empty string still counts as a decoded recording.
    if (line.contains("heard") && line["heard"].is_string()) heard.push_back(line["heard"]);
  }
  // Callers match texts to recordings by position. With 7 texts for 8 recordings there is no
  // telling which one is missing, and every text after the gap would be scored against the wrong
  // words, so the whole replay fails.
  if (heard.size() != recordings.size()) {
    return "the replay of " + model.acousticModel.string() + " decoded " +
           std::to_string(heard.size()) + " of " + std::to_string(recordings.size()) +
           " recordings (see " + workPrefix.string() + ".log)";
  }
  return heard;
}

std::variant<std::vector<float>, std::string> speechCepstralMean(
    const AdaptationTools& tools, const ReplayModel& model, const std::vector<fs::path>& recordings,
    const fs::path& workPrefix, const std::function<bool()>& abandoned) {
  const auto ran = runReplay(tools, model, recordings, workPrefix, abandoned, {"--speech-mean"});
  if (const auto* error = std::get_if<std::string>(&ran)) return *error;
  const auto& lines = std::get<std::vector<nlohmann::json>>(ran);
  // With --speech-mean the tool is expected to give one line for all the recordings together. No
  // line, several lines or an unusable mean all end in the message below.
  if (lines.size() == 1) {
    if (auto mean = meanOf(lines[0])) return *mean;
  }
  return std::string("no speech was heard in the recordings");
}

}  // namespace nelo::client
