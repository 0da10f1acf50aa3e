// nelo-speech-replay --output FILE [--acoustic-model DIR --dictionary FILE --language-model FILE]
//                    [--tag TAG] [--per-user] [--mean-cache DIR] [--parent PID]
//                    [--speech-mean | --judge [--delete-recordings]] RECORDING.wav...
//
// Decodes 16 kHz mono recordings as the engine decodes dictations, one dictation a recording, in
// the order given: the engine's decoder with its settings, the audio cut into utterances where
// the speaker pauses, the cepstral mean starting where a dictation with this model starts (the
// one the engine keeps in --mean-cache from the last dictation, else the model's own stored
// mean, or for Debian's en-US model the one measured for it; --per-user says the model is a
// user's) and carried from one recording to the next as from one dictation to the next.
// Enrolment checks a speaker's profile with it, so that the check hears what a dictation would
// hear. Without model files, the installed model of the language --tag names (default en-US).
//
// Writes to FILE one JSON line per recording, {"recording": PATH, "heard": WORDS}, then
// {"mean": [...]}, the running mean after the last; FILE is written once all are decoded, and
// standard output says "decoded PATH" as each is, for those who show how far it has come.
//
// --speech-mean decodes nothing and writes one line, {"mean": [...], "frames": N}: the cepstral
// mean of the recordings' speech, their silence left out as the decoder's voice activity detector
// leaves it out, which is where a dictation's running mean settles for this speaker.
//
// --judge weighs what a speaker's profile heard (RECORDING.txt beside each recording) against
// what this model hears in the same audio, and writes one JSON object, in one rename and for the
// user alone: {"heard": WORDS, "said": THE PROFILE'S WORDS, "frames": N, "gapPerFrame": G,
// "farWorse": BOOL}, where G is how much less likely this model finds the profile's words than
// its own, per frame of speech. --delete-recordings deletes each recording and its words once
// judged, and the folder they were in once it is empty: they were kept only for this.
//
// Exit status 0 when every recording was read, 1 otherwise (the reason on standard error), 2 for
// a command line it cannot use. With --parent it ends when that process (which started it) does.
#include <signal.h>
#include <sndfile.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "platform/linux/pocketsphinx/model_catalogue.h"
#include "platform/linux/pocketsphinx/pocketsphinx_decoder.h"
#include "platform/linux/pocketsphinx/pocketsphinx_mean_cache.h"
#include "platform/linux/pocketsphinx/pocketsphinx_utterances.h"
#include "storage/private_files.h"

namespace fs = std::filesystem;

namespace {

// The profile's words are far worse when the general model, weighing both texts on the same
// audio, finds them this much less likely per frame of speech than its own (natural log units).
// Measured on flite voices (bench/enrolment/README.md): good profiles stayed below 0.6 a
// sentence and another voice's profile below 1.5, while texts with every other word wrong
// scored 3.2 and more.
constexpr double kFarWorsePerFrame = 2.0;

struct Request {
  fs::path output;
  nelo::InstalledModel model;
  std::optional<fs::path> meanCache;
  bool speechMean = false;
  bool judge = false;
  bool deleteRecordings = false;
  std::vector<fs::path> recordings;
};

// The installed (not per-user) model of the language.
std::optional<nelo::InstalledModel> installedModel(const std::string& tag) {
  nelo::ModelRoots roots = nelo::defaultModelRoots();
  roots.user.reset();
  const auto catalogue = nelo::ModelCatalogue::scan(roots);
  const nelo::InstalledModel* model = catalogue.find(tag);
  return model ? std::optional(*model) : std::nullopt;
}

std::optional<Request> parse(int argc, char** argv) {
  Request request;
  std::string tag = "en-US";
  bool perUser = false;
  std::optional<std::string> parent;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--per-user") {
      perUser = true;
    } else if (arg == "--speech-mean") {
      request.speechMean = true;
    } else if (arg == "--judge") {
      request.judge = true;
    } else if (arg == "--delete-recordings") {
      request.deleteRecordings = true;
    } else if (arg == "--mean-cache" && hasValue) {
      request.meanCache = argv[++i];
    } else if (arg == "--output" && hasValue) {
      request.output = argv[++i];
    } else if (arg == "--acoustic-model" && hasValue) {
      request.model.acousticModel = argv[++i];
    } else if (arg == "--dictionary" && hasValue) {
      request.model.dictionary = argv[++i];
    } else if (arg == "--language-model" && hasValue) {
      request.model.languageModel = argv[++i];
    } else if (arg == "--tag" && hasValue) {
      tag = argv[++i];
    } else if (arg == "--parent" && hasValue) {
      parent = argv[++i];
    } else if (arg.starts_with("--")) {
      return std::nullopt;
    } else {
      request.recordings.push_back(arg);
    }
  }
  // Killed with the thread that started us; it may already have gone before we asked, and then
  // we have a new parent.
  if (parent && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || std::to_string(::getppid()) != *parent))
    return std::nullopt;
  if (request.output.empty() || request.recordings.empty() ||
      (request.speechMean && request.judge)) {
    return std::nullopt;
  }
  auto& model = request.model;
  if (model.acousticModel.empty() && model.dictionary.empty() && model.languageModel.empty()) {
    auto installed = installedModel(tag);
    if (!installed) return std::nullopt;
    model = std::move(*installed);
  }
  if (model.acousticModel.empty() || model.dictionary.empty() || model.languageModel.empty()) {
    return std::nullopt;
  }
  model.tag = tag;
  model.perUser = perUser;
  model.directory = model.acousticModel.parent_path();
  return request;
}

// The samples of a 16 kHz mono recording, or the reason it cannot be read.
std::variant<std::vector<int16_t>, std::string> readRecording(const fs::path& file) {
  SF_INFO info{};
  SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
  if (!sound) return "cannot read " + file.string() + ": " + sf_strerror(nullptr);
  if (info.samplerate != int(nelo::UtteranceTracker::kSampleRate) || info.channels != 1) {
    sf_close(sound);
    return file.string() + " is not 16 kHz mono";
  }
  std::vector<int16_t> samples(size_t(info.frames));
  const sf_count_t read = sf_readf_short(sound, samples.data(), info.frames);
  sf_close(sound);
  samples.resize(size_t(std::max<sf_count_t>(read, 0)));
  return samples;
}

// The first line of a text file, or empty.
std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

int failed(const std::string& reason) {
  std::cerr << "nelo-speech-replay: " << reason << "\n";
  return 1;
}

// One dictation of the samples, its final texts joined as a host joins them into `heard`.
nelo::MaybeError dictate(nelo::PocketSphinxDecoder& decoder, std::span<const int16_t> samples,
                         std::string& heard) {
  nelo::UtteranceTracker tracker(decoder, [&heard](const nelo::TranscriptionResult& result) {
    if (result.isFinal) heard += result.text;
  });
  if (auto error = tracker.begin()) return error;
  if (auto error = tracker.feed(samples)) return error;
  return tracker.finish();
}

// What --judge adds up over the recordings.
struct Judgement {
  std::string heard;
  std::string said;
  double heardScore = 0;
  double saidScore = 0;
  int frames = 0;           // of the recordings where both texts could be weighed
  int unalignedFrames = 0;  // where the profile's words fit no path through the audio at all

  void add(std::string& to, const std::string& words) {
    if (!words.empty()) to += (to.empty() ? "" : " ") + words;
  }
  nlohmann::json verdict() const {
    const double gap = frames > 0 ? (heardScore - saidScore) / frames : 0.0;
    return {{"heard", heard},
            {"said", said},
            {"frames", frames + unalignedFrames},
            {"gapPerFrame", gap},
            {"farWorse", unalignedFrames > frames || (frames > 0 && gap >= kFarWorsePerFrame)}};
  }
};

}  // namespace

int main(int argc, char** argv) {
  const auto request = parse(argc, argv);
  if (!request) {
    std::cerr << "usage: see the comment at the top of replay_main.cpp\n";
    return 2;
  }
  nelo::DecoderSettings settings;
  settings.initialMean = nelo::startingMean(request->model, request->meanCache);
  settings.scoreAllSenones = request->judge;
  auto loaded = nelo::PocketSphinxDecoder::load(request->model, settings);
  if (!loaded.ok()) return failed(loaded.error().localizedDescription);
  nelo::PocketSphinxDecoder& decoder = *loaded.value();

  std::ostringstream out;
  std::vector<double> speechSum;
  size_t speechFrames = 0;
  Judgement judgement;
  for (const auto& file : request->recordings) {
    auto read = readRecording(file);
    if (const auto* error = std::get_if<std::string>(&read)) return failed(*error);
    const auto& samples = std::get<std::vector<int16_t>>(read);
    if (request->speechMean) {
      const auto cepstra = decoder.speechCepstra(samples);
      if (!cepstra.ok()) return failed(cepstra.error().localizedDescription);
      for (const auto& frame : cepstra.value()) {
        if (frame.empty() || frame[0] < 0) continue;  // no energy: live normalisation skips it
        speechSum.resize(frame.size(), 0.0);
        for (size_t i = 0; i < frame.size(); ++i) speechSum[i] += frame[i];
        ++speechFrames;
      }
      continue;
    }
    const std::vector<float> before = decoder.cepstralMean();
    std::string heard;
    if (auto error = dictate(decoder, samples, heard)) return failed(error->localizedDescription);
    if (!heard.empty() && heard.front() == ' ') heard.erase(0, 1);
    const std::vector<float> after = decoder.cepstralMean();
    if (request->judge) {
      // Both texts weighed on the same audio, normalised as it was decoded.
      const fs::path words = fs::path(file).replace_extension(".txt");
      const std::string said = firstLine(words);
      decoder.restartMean(before);
      const auto ours = decoder.alignmentScore(heard, samples);
      const auto theirs = decoder.alignmentScore(said, samples);
      judgement.add(judgement.heard, heard);
      judgement.add(judgement.said, said);
      if (ours && theirs) {
        judgement.heardScore += ours->score;
        judgement.saidScore += theirs->score;
        judgement.frames += ours->frames;
      } else if (ours) {
        judgement.unalignedFrames += ours->frames;
      }
      if (request->deleteRecordings) {
        std::error_code ignored;
        fs::remove(file, ignored);
        fs::remove(words, ignored);
        fs::remove(fs::path(file).parent_path(), ignored);  // only once empty
      }
    } else {
      out << nlohmann::json{{"recording", file.string()}, {"heard", heard}}.dump() << "\n";
    }
    // The next recording goes on where this one left off; as a dictation, the next is a new
    // process that starts from the mean this one kept.
    decoder.restartMean(after);
    std::cout << "decoded " << file.string() << std::endl;
  }
  if (request->speechMean) {
    std::vector<float> mean;
    for (const double sum : speechSum) mean.push_back(float(sum / double(speechFrames)));
    out << nlohmann::json{{"mean", mean}, {"frames", speechFrames}}.dump() << "\n";
  } else if (request->judge) {
    out << judgement.verdict().dump() << "\n";
  } else {
    out << nlohmann::json{{"mean", decoder.cepstralMean()}}.dump() << "\n";
  }
  if (auto error = nelo::writePrivateFile(request->output, out.str())) {
    return failed(error->localizedDescription);
  }
  return 0;
}
