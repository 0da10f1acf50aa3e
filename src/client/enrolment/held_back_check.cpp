/*
 * Measures how well an acoustic model recognises utterances whose words are known, and reads
 * figures out of the tools' output. heldBackErrors first builds a variant of the model beside the
 * work files, then runs the batch decoder on it, parses the hypothesis file with readHypotheses
 * and adds up wordErrors per utterance. Each step needs the files of the one before, so the first
 * failure is returned at once. frameLikelihood stands apart from this path and only parses a log
 * text.
 */
#include "client/enrolment/held_back_check.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "client/enrolment/tool_runner.h"
#include "client/enrolment/word_errors.h"

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

constexpr auto kDecodeTimeLimit = std::chrono::seconds(180);

// A copy of the model's folder, by links, whose feat.params asks for live cepstral mean
// normalisation: the decoder then treats each file as the engine treats a dictation, starting
// from the stored mean rather than measuring each utterance's own afresh.
std::optional<std::string> liveNormalisedCopy(const fs::path& model, const fs::path& copy) {
  std::error_code error;
  fs::create_directories(copy, error);
  for (fs::directory_iterator it(model, error), end; !error && it != end; it.increment(error)) {
    const auto name = it->path().filename();
    // Left out of the links because it is written anew below; opening a link for writing would
    // truncate the original model's file.
    if (name == "feat.params") continue;
    // The target is made absolute because a relative link is resolved from the folder that holds
    // it, not from the working directory. A link that already exists is an error, so each run
    // needs a work prefix not used before.
    fs::create_symlink(fs::absolute(it->path()), copy / name, error);
    if (error) break;
  }
  if (error) return "cannot prepare " + copy.string() + ": " + error.message();
  std::ifstream in(model / "feat.params");
  std::ofstream out(copy / "feat.params", std::ios::trunc);
  bool set = false;
  for (std::string line; std::getline(in, line);) {
    // The space after "-cmn" keeps "-cmninit" from matching, so the stored mean passes through
    // unchanged.
    if (line.starts_with("-cmn ")) {
      line = "-cmn live";
      set = true;
    }
    out << line << '\n';
  }
  if (!set) out << "-cmn live\n";
  if (!out.flush()) return "cannot write " + (copy / "feat.params").string();
  return std::nullopt;
}

}  // namespace

std::optional<double> frameLikelihood(const std::string& bwLog) {
  // The last report in the log counts. From "overall> stats 1200 (-3) 5.25 6300" the fifth field,
  // 5.25, is returned; the skipped count is read as text because of its parentheses.
  const auto at = bwLog.rfind("overall> stats ");
  if (at == std::string::npos) return std::nullopt;
  std::istringstream line(bwLog.substr(at, bwLog.find('\n', at) - at));
  std::string overall, stats, frames, skipped;
  double perFrame = 0;
  if (!(line >> overall >> stats >> frames >> skipped >> perFrame)) return std::nullopt;
  return perFrame;
}

std::map<std::string, std::string> readHypotheses(const std::string& text) {
  std::map<std::string, std::string> hypotheses;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The last parenthesis opens the id, so "read(2) it (u01 -2345)" gives the id "u01" and the
    // words "read(2) it". A line without a parenthesis is passed over, and a repeated id keeps its
    // last line.
    const auto open = line.rfind('(');
    if (open == std::string::npos) continue;
    std::istringstream tail(line.substr(open + 1));
    std::string id;
    tail >> id;
    // Without a score the id runs up to the closing parenthesis, as in "(u01)".
    if (!id.empty() && id.back() == ')') id.pop_back();
    auto words = line.substr(0, open);
    while (!words.empty() && words.back() == ' ') words.pop_back();
    if (!id.empty()) hypotheses[id] = words;
  }
  return hypotheses;
}

std::variant<size_t, std::string> heldBackErrors(const AdaptationTools& tools,
                                                 const fs::path& acousticModel,
                                                 const fs::path& dictionary,
                                                 const fs::path& languageModel,
                                                 const HeldBackSet& set, const fs::path& workPrefix,
                                                 const std::function<bool()>& abandoned) {
  const fs::path model = workPrefix.string() + "-model";
  if (auto error = liveNormalisedCopy(acousticModel, model)) return *error;
  const fs::path hypotheses = workPrefix.string() + ".hyp";
  const ToolRun decode{
      {tools.batchDecoder.string(), "-hmm", model.string(), "-dict", dictionary.string(), "-lm",
       languageModel.string(), "-ctl", set.controlFile.string(), "-cepdir",
       set.featureDirectory.string(), "-cepext", ".mfc", "-hyp", hypotheses.string()},
      kDecodeTimeLimit,
      workPrefix.string() + ".log",
      abandoned};
  if (auto error = runTool(decode)) return *error;
  std::ifstream in(hypotheses);
  const auto heard = readHypotheses(std::string(std::istreambuf_iterator<char>(in), {}));
  size_t errors = 0;
  // The loop goes over what was said, not over what was heard, so an utterance the decoder left
  // out still counts and an id outside the set is ignored.
  for (const auto& [id, words] : set.said) {
    const auto found = heard.find(id);
    errors += wordErrors(words, found == heard.end() ? std::string() : found->second);
  }
  return errors;
}

}  // namespace nelo::client
