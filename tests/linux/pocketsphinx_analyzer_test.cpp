#include "platform/linux/pocketsphinx/pocketsphinx_analyzer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "model_fixtures.h"
#include "platform/linux/pocketsphinx/pocketsphinx_mean_cache.h"
#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"
#include "recordings.h"
#include "storage/model_checksums.h"
#include "word_error_rate.h"

namespace nelo {
namespace {

using namespace nelo::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the session makes of a dictation: every result, and the transcript it builds.
struct Dictation {
  std::vector<TranscriptionResult> results;
  std::string finalized;
  std::string volatileText;
  TranscriptionStep last;

  std::string transcript() const { return finalized + volatileText; }
};

// Iterates the result sequence as the session's results task does, showing `seen` each result.
Dictation collect(TranscriptionResults& results,
                  const std::function<void(const TranscriptionResult&)>& seen = {}) {
  Dictation dictation;
  for (;;) {
    TranscriptionStep step = results.next();
    if (step.kind != TranscriptionStep::Kind::result) {
      dictation.last = step;
      return dictation;
    }
    const auto& result = step.result;
    if (seen) seen(result);
    dictation.results.push_back(result);
    if (result.isFinal) {
      dictation.finalized += result.text;
      dictation.volatileText.clear();
    } else {
      dictation.volatileText = result.text;
    }
  }
}

// One dictation through the transcriber interface, in the session's order of calls.
class TranscriberRun {
 public:
  explicit TranscriberRun(ModelRoots roots = {kSystemModels, std::nullopt},
                          AnalyzerSettings settings = {}, const Locale& language = Locale{"en-US"})
      : speech_(makePocketSphinxTranscription(std::move(roots), std::move(settings))) {
    const auto locale = speech_->supportedLocale(language);
    const auto transcriber =
        speech_->makeTranscriber(locale.value_or(language), {.volatileResults = true});
    analyzer_ = speech_->makeAnalyzer({transcriber});
    (void)analyzer_->setContext({{{AnalysisContext::general, {"go forward"}}}});
    results_ = transcriber->results();
    collected_ = std::async(std::launch::async, [this, results = results_] {
      return collect(*results, [this](const TranscriptionResult& result) {
        {
          std::lock_guard guard(finalsLock_);
          finals_ += result.isFinal ? 1 : 0;
        }
        finalSeen_.notify_all();
      });
    });
    EXPECT_EQ(analyzer_->start(stream_), std::nullopt);
  }

  AnalyzerInputStream& stream() { return *stream_; }
  SpeechAnalyzer& analyzer() { return *analyzer_; }

  // Finishes the input as stop() does, then finalizes; the time finalize returned.
  Clock::time_point stop() {
    stream_->finish();
    (void)analyzer_->finalizeAndFinishThroughEndOfInput();
    return Clock::now();
  }

  // Whether `count` utterances have ended with a final result.
  bool waitForFinalResults(size_t count) {
    std::unique_lock lock(finalsLock_);
    return finalSeen_.wait_for(lock, kHangBound, [&] { return finals_ >= count; });
  }

  Dictation results() {
    if (collected_.wait_for(kHangBound) != std::future_status::ready) {
      ADD_FAILURE() << "the result sequence never ended";
      results_->cancel();
    }
    return collected_.get();
  }

 private:
  std::unique_ptr<SpeechTranscription> speech_;
  std::shared_ptr<SpeechAnalyzer> analyzer_;
  std::shared_ptr<TranscriptionResults> results_;
  std::shared_ptr<AnalyzerInputStream> stream_ = std::make_shared<AnalyzerInputStream>();
  std::mutex finalsLock_;
  std::condition_variable finalSeen_;
  size_t finals_ = 0;
  std::future<Dictation> collected_;  // last: its thread uses the fields above
};

// Points standard error at a file for the life of the object; what was written is read back.
class CapturedStandardError {
 public:
  CapturedStandardError() {
    saved_ = ::dup(STDERR_FILENO);
    file_ = std::tmpfile();
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~CapturedStandardError() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::fclose(file_);
  }
  std::string text() {
    std::fflush(stderr);
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += char(c);
    return text;
  }

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

TEST(PocketSphinxAnalyzer, TranscribesARecording) {
  CapturedStandardError standardError;
  TranscriberRun run;
  feed(run.stream(), silence(0.3));
  feed(run.stream(), readSamples(kGoForward.file));
  run.stop();
  const Dictation dictation = run.results();

  EXPECT_EQ(dictation.last.kind, TranscriptionStep::Kind::end);
  EXPECT_EQ(dictation.transcript(), "go forward ten meters");
  ASSERT_FALSE(dictation.results.empty());
  EXPECT_TRUE(dictation.results.back().isFinal);
  EXPECT_FALSE(dictation.results.front().isFinal) << "no volatile result came first";
  EXPECT_EQ(standardError.text(), "");
}

TEST(PocketSphinxAnalyzer, JoinsUtterancesWithSingleSpacesAfterNoise) {
  // Noise first, which may or may not be heard as words, then the same sentence twice with a
  // pause that ends the first utterance.
  std::vector<int16_t> noise(16000);
  unsigned state = 7;
  for (auto& sample : noise) {
    state = state * 1103515245u + 12345u;
    sample = int16_t(int((state >> 16) % 2001) - 1000);
  }
  const auto sentence = readSamples(kGoForward.file);
  TranscriberRun run;
  for (const auto& part : {noise, silence(1.0), sentence, silence(1.0), sentence, silence(0.2)}) {
    feed(run.stream(), part);
  }
  run.stop();
  const Dictation dictation = run.results();

  const std::string transcript = dictation.transcript();
  const auto words = wordsOf(transcript);
  std::string singleSpaced;
  for (const auto& word : words) singleSpaced += (singleSpaced.empty() ? "" : " ") + word;
  EXPECT_EQ(transcript, singleSpaced);
  // The noise may leave a word of its own in front, and shift the mean for the first sentence.
  ASSERT_GE(words.size(), 8u) << transcript;
  std::string lastEight;
  for (size_t i = words.size() - 8; i < words.size(); ++i) lastEight += words[i] + " ";
  EXPECT_LE(wordErrors("go forward ten meters go forward ten meters", lastEight), 1u) << transcript;
  size_t finals = 0;
  for (const auto& result : dictation.results) finals += result.isFinal ? 1 : 0;
  EXPECT_GE(finals, 2u) << "the pause did not end the first utterance";
}

TEST(PocketSphinxAnalyzer, RecognisesLibriVoxAsWellAsTheRawEngine) {
  // The raw engine, one process per recording as pocketsphinx_continuous runs, gets 26 of
  // these 71 words wrong (36.6 %).
  size_t errors = 0;
  size_t words = 0;
  for (const auto& recording : libriVox()) {
    TranscriberRun run;
    feed(run.stream(), readSamples(recording.file));
    run.stop();
    const Dictation dictation = run.results();
    EXPECT_EQ(dictation.last.kind, TranscriptionStep::Kind::end);
    errors += wordErrors(recording.reference, dictation.transcript());
    words += wordsOf(recording.reference).size();
    EXPECT_EQ(dictation.transcript().find("  "), std::string::npos);
  }
  EXPECT_LE(100.0 * double(errors) / double(words), 36.6 + 5.0) << errors << " of " << words;
}

TEST(PocketSphinxAnalyzer, CancelEndsTheSequenceAtOnce) {
  TranscriberRun run;
  feed(run.stream(), readSamples(kGoForward.file));
  run.analyzer().cancelAndFinishNow();
  const Dictation dictation = run.results();
  EXPECT_EQ(dictation.last.kind, TranscriptionStep::Kind::end);
}

// Without a general model of its language to fall back on, a per-user model that does not load
// fails the dictation.
TEST(PocketSphinxAnalyzer, AModelThatCannotLoadFailsTheSequenceAndNotTheProcess) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases{
      {"every file garbage", [](const fs::path& dir) { writeGarbageModel(dir); }},
      {"garbage mdef only",
       [](const fs::path& dir) {
         linkDebianModel(dir);
         fs::remove(dir / "acoustic/mdef");
         writeFile(dir / "acoustic/mdef", "0.3\n\x01\x02 garbage\n");
       }},
      {"garbage transition matrices only",
       [](const fs::path& dir) {
         linkDebianModel(dir);
         fs::remove(dir / "acoustic/transition_matrices");
         writeFile(dir / "acoustic/transition_matrices", std::string(2080, '\x7f'));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir user;
    c.make(user.path() / "de-DE");
    TranscriberRun run({kSystemModels, user.path()}, {}, Locale{"de-DE"});
    feed(run.stream(), readSamples(kGoForward.file));
    const Dictation dictation = run.results();
    ASSERT_EQ(dictation.last.kind, TranscriptionStep::Kind::failure);
    EXPECT_EQ(dictation.last.error.localizedDescription,
              "the speech model in " + (user.path() / "de-DE").string() +
                  " is damaged or incomplete; reinstall it or remove that directory");
    EXPECT_TRUE(dictation.results.empty());
  }
}

// A damaged file of a per-user model loads, or half loads, and turns speech into nonsense. The
// dictation goes on with the general model, and one line says why; whether the model's files
// were recorded when it was installed (the damage found by their checksums) or it was installed
// by hand (found by the checker, which hears a recording with it and with the general model).
// The file is damaged after the record was made; the dictation hears Debian's go-forward.
void expectTheGeneralModelToDictateInstead(bool recorded) {
  const auto cutInHalf = [](const fs::path& file) {
    fs::resize_file(file, fs::file_size(file) / 2);
  };
  const auto randomBytes = [](const fs::path& file) {
    std::string bytes(fs::file_size(file), '\0');
    unsigned state = 2027;
    for (char& c : bytes) c = char((state = state * 1103515245u + 12345u) >> 16);
    writeFile(file, bytes);
  };
  const struct {
    const char* file;
    std::function<void(const fs::path&)> damage;
  } cases[] = {
      {"acoustic/sendump", cutInHalf},
      {"words.lm.bin", cutInHalf},
      {"words.dict", cutInHalf},
      {"words.dict", randomBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir user;
    const fs::path model = linkDebianModel(user.path() / "en-US");
    // The file is the user's own copy, not a link to the system's.
    const fs::path file = model / c.file;
    const fs::path original = fs::read_symlink(file);
    fs::remove(file);
    fs::copy_file(original, file);
    if (recorded) {
      ASSERT_EQ(recordModelChecksums(model), std::nullopt) << "the record";
    }
    c.damage(file);

    CapturedStandardError standardError;
    TranscriberRun run({kSystemModels, user.path()});
    feed(run.stream(), readSamples(kGoForward.file));
    run.stop();
    EXPECT_EQ(run.results().transcript(), "go forward ten meters");
    const std::string line = standardError.text();
    EXPECT_TRUE(line.starts_with("the speech model in " + model.string() + " ")) << line;
    EXPECT_TRUE(line.ends_with("; dictating with the general model\n")) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  }
}

TEST(PocketSphinxAnalyzer, ADamagedProfileGivesWayToTheGeneralModelWithOneLine) {
  expectTheGeneralModelToDictateInstead(/*recorded=*/true);
}

TEST(PocketSphinxAnalyzer, ADamagedModelInstalledByHandGivesWayToTheGeneralModelWithOneLine) {
  expectTheGeneralModelToDictateInstead(/*recorded=*/false);
}

TEST(PocketSphinxAnalyzer, APerUserModelThatLoadsIsUsed) {
  TempDir user;
  const fs::path model = linkDebianModel(user.path() / "en-US");
  TranscriberRun run({kSystemModels, user.path()});
  feed(run.stream(), readSamples(kGoForward.file));
  run.stop();
  EXPECT_EQ(run.results().transcript(), "go forward ten meters");
  // Installed by hand, it passed the checker: its files are recorded as an install does.
  EXPECT_EQ(verifyModelChecksums(model).kind, ChecksumVerdict::Kind::intact);
}

// The formatter writes a language only by its own rules: a model of another language (here one
// that holds Debian's English files) gets the decoder's words as they are.
TEST(PocketSphinxAnalyzer, FormatsTextOnlyByTheRulesOfTheModelsLanguage) {
  TempDir user;
  linkDebianModel(user.path() / "de-DE");
  AnalyzerSettings settings;
  settings.formatText = true;
  for (const auto& [tag, text] :
       {std::pair{"en-US", "Go forward 10 meters"}, std::pair{"de-DE", "go forward ten meters"}}) {
    SCOPED_TRACE(tag);
    TranscriberRun run({kSystemModels, user.path()}, settings, Locale{tag});
    feed(run.stream(), readSamples(kGoForward.file));
    run.stop();
    EXPECT_EQ(run.results().transcript(), text);
  }
}

TEST(PocketSphinxAnalyzer, StartsFromTheMeanThatTheLastDictationLeft) {
  TempDir cache;
  AnalyzerSettings settings;
  settings.meanCache = cache.path();
  const fs::path kept = cache.path() / "cepstral-mean-en-US-system";
  // A mean far from any speech: if the next dictation starts from it, it hears nothing right.
  writeFile(kept, "90 90 90 90 90 90 90 90 90 90 90 90 90\n");

  TranscriberRun misled({kSystemModels, std::nullopt}, settings);
  feed(misled.stream(), readSamples(kGoForward.file));
  misled.stop();
  EXPECT_NE(misled.results().transcript(), "go forward ten meters");

  // An empty cache file is ignored, and the dictation keeps the mean it reached.
  writeFile(kept, "");
  TranscriberRun first({kSystemModels, std::nullopt}, settings);
  feed(first.stream(), readSamples(kGoForward.file));
  first.stop();
  EXPECT_EQ(first.results().transcript(), "go forward ten meters");
  InstalledModel debians;
  debians.tag = "en-US";
  EXPECT_EQ(CepstralMeanCache(cache.path()).load(debians).size(), 13u);
}

// The kept utterances in a folder: each text file's words, oldest first, and the seconds of
// audio beside it.
std::vector<std::pair<std::string, double>> keptIn(const fs::path& folder) {
  std::vector<fs::path> texts;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".txt") texts.push_back(entry.path());
  }
  std::sort(texts.begin(), texts.end());
  std::vector<std::pair<std::string, double>> kept;
  for (const auto& text : texts) {
    std::string words;
    std::getline(std::ifstream(text), words);
    const auto wav = fs::path(text).replace_extension(".wav");
    kept.emplace_back(words, fs::exists(wav) ? double(fs::file_size(wav) - 44) / 32000 : -1);
  }
  return kept;
}

// One dictation of the parts, one after the other; stopped at their end, or cancelled once the
// first sentence has been heard in full, as a user cancels mid-dictation. The transcript.
std::string dictateParts(const ModelRoots& roots, const AnalyzerSettings& settings,
                         std::initializer_list<std::vector<int16_t>> parts, bool cancel) {
  TranscriberRun run(roots, settings);
  for (const auto& part : parts) feed(run.stream(), part);
  if (cancel) {
    EXPECT_TRUE(run.waitForFinalResults(1));
    run.analyzer().cancelAndFinishNow();
  } else {
    run.stop();
  }
  return run.results().transcript();
}

TEST(PocketSphinxAnalyzer, KeepsTheUtterancesOfStoppedDictationsOnlyWhenTheUserTurnedItOn) {
  TempDir kept;
  AnalyzerSettings settings;
  settings.formatText = true;  // what is kept is still the decoder's own words
  settings.keptDictations = kept.path();
  const auto sentence = readSamples(kGoForward.file);
  const auto dictate = [&](bool cancel) {
    return dictateParts({kSystemModels, std::nullopt}, settings,
                        {sentence, silence(1.0), sentence, silence(0.2)}, cancel);
  };

  // Off: the language's folder does not exist, and nothing makes it.
  EXPECT_EQ(dictate(false), "Go forward 10 meters go forward 10 meters");
  EXPECT_TRUE(fs::is_empty(kept.path()));

  const fs::path folder = kept.path() / "en-US";
  fs::create_directory(folder);
  dictate(false);
  const auto utterances = keptIn(folder);
  ASSERT_EQ(utterances.size(), 2u);
  const double spoken = double(sentence.size()) / 16000;
  for (const auto& [words, seconds] : utterances) {
    EXPECT_EQ(words, "go forward ten meters");
    EXPECT_GE(seconds, spoken - 0.5);
    EXPECT_LE(seconds, spoken + 1.3);
  }

  // A cancelled dictation keeps nothing.
  dictate(true);
  EXPECT_EQ(keptIn(folder).size(), 2u);

  // Full: the oldest go (the four that make room for this dictation's two and the two before).
  for (size_t i = 0; i < DictationKeeper::kMostKept; ++i) {
    const std::string stem = "0000000000000-" + std::to_string(1000 + i).substr(1);
    std::ofstream(folder / (stem + ".txt")) << "old\n";
    std::ofstream(folder / (stem + ".wav")) << std::string(44, '\0');
  }
  dictate(false);
  const auto full = keptIn(folder);
  ASSERT_EQ(full.size(), DictationKeeper::kMostKept);
  EXPECT_EQ(full.back().first, "go forward ten meters");
  EXPECT_EQ(full[full.size() - 4].first, "go forward ten meters");
  EXPECT_EQ(full[full.size() - 5].first, "old");
  EXPECT_FALSE(fs::exists(folder / "0000000000000-000.wav"));
}

// The files in a folder, by name.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PocketSphinxAnalyzer, TheFirstStoppedDictationWithAProfileOnTrialIsJudgedInTheBackground) {
  TempDir data;
  const fs::path user = data.path() / "models";
  linkDebianModel(user / "en-us");  // a profile that hears as well as the general model
  const fs::path trials = data.path() / "trials";
  fs::create_directories(trials / "en-US");
  AnalyzerSettings settings;
  settings.profileTrials = trials;
  settings.meanCache = data.path() / "cache";
  const auto sentence = readSamples(kGoForward.file);
  const auto dictate = [&](std::optional<fs::path> userModels, bool cancel) {
    return dictateParts({kSystemModels, userModels}, settings, {sentence, silence(0.3)}, cancel);
  };

  // A cancelled dictation, and one with the general model, leave the trial to the next.
  dictate(user, /*cancel=*/true);
  EXPECT_EQ(dictate(std::nullopt, /*cancel=*/false), "go forward ten meters");
  EXPECT_EQ(namesIn(trials), std::vector<std::string>{"en-US"});

  // The dictation itself ends as any other; the judge leaves its verdict soon after, and takes
  // the audio it was given with it.
  EXPECT_EQ(dictate(user, /*cancel=*/false), "go forward ten meters");
  EXPECT_FALSE(fs::exists(trials / "en-US"));
  const fs::path verdict = trials / "en-US.json";
  const auto deadline = Clock::now() + kHangBound;
  while (namesIn(trials) != std::vector<std::string>{"en-US.json"} && Clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(namesIn(trials), std::vector<std::string>{"en-US.json"});
  EXPECT_EQ(fs::status(verdict).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  std::string text;
  std::getline(std::ifstream(verdict), text);
  const auto judged = nlohmann::json::parse(text);
  EXPECT_EQ(judged["said"], "go forward ten meters");
  EXPECT_EQ(judged["heard"], "go forward ten meters");
  EXPECT_EQ(judged["farWorse"], false);

  // Judged once: later dictations are not kept for it.
  fs::remove(verdict);
  dictate(user, /*cancel=*/false);
  EXPECT_TRUE(fs::is_empty(trials));
}

}  // namespace
}  // namespace nelo
