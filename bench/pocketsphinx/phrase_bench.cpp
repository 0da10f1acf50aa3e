// Dictates corpora through the engine's analyzer twice, without and with a list of contextual
// phrases, and prints the word error rate overall and on the words of the phrases (a reference
// word of a phrase that the transcript lacks or replaces), and what mixing the phrases in costs
// when the model loads. Each speaker's recordings follow each other with the mean kept between
// them, as one user's dictations do.
//
//   pocketsphinx-phrases [--weight W] [--only with|without] [--learned-weight W]
//                        PHRASES.txt CORPUS.tsv...
//
// PHRASES.txt holds one contextual string a line ('#' starts a comment). --learned-weight mixes
// the learned model of the user's writing ($XDG_DATA_HOME, nelo-dictate --learn-text) into both
// runs with that share.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corpus.h"
#include "platform/linux/pocketsphinx/phrase_language_model.h"
#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"
#include "recordings.h"
#include "storage/learned_model.h"
#include "word_error_rate.h"

using namespace nelo;
namespace fs = std::filesystem;

namespace {

// Odd, so that the sorted times have one middle element: index 7 / 2 = 3, with three loads on
// either side.
constexpr int kLoads = 7;

// Only the first character decides whether a line is a comment, and kept lines stay as they are,
// blanks included. A file that cannot be opened gives an empty list.
std::vector<std::string> readPhrases(const std::string& path) {
  std::vector<std::string> phrases;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') phrases.push_back(line);
  }
  return phrases;
}

// For each reference word, whether an alignment of least edits keeps it as it is.
std::vector<bool> keptWords(const std::vector<std::string>& ref,
                            const std::vector<std::string>& hyp) {
  // cost[i][j] is the least number of edits between the first i reference words and the first j
  // transcript words. Row 0 and column 0 stand for an empty prefix: j insertions or i deletions.
  std::vector<std::vector<size_t>> cost(ref.size() + 1, std::vector<size_t>(hyp.size() + 1));
  for (size_t i = 0; i <= ref.size(); ++i) cost[i][0] = i;
  for (size_t j = 0; j <= hyp.size(); ++j) cost[0][j] = j;
  for (size_t i = 1; i <= ref.size(); ++i) {
    for (size_t j = 1; j <= hyp.size(); ++j) {
      // In order: both words used up (free if they are equal, otherwise a substitution), a
      // reference word missing from the transcript, a transcript word too many.
      cost[i][j] = std::min({cost[i - 1][j - 1] + (ref[i - 1] == hyp[j - 1] ? 0 : 1),
                             cost[i - 1][j] + 1, cost[i][j - 1] + 1});
    }
  }
  std::vector<bool> kept(ref.size(), false);
  // Walks back from the full alignment to its start, taking at each cell a step that explains its
  // cost. For "a b c" heard as "a c" the total is 1: c matches, b is dropped (cost[2][1] is
  // cost[1][1] + 1), a matches, which gives true, false, true. Transcript words left over once i
  // reaches 0 are insertions and change no flag.
  for (size_t i = ref.size(), j = hyp.size(); i > 0;) {
    if (j > 0 && ref[i - 1] == hyp[j - 1] && cost[i][j] == cost[i - 1][j - 1]) {
      // Row i belongs to ref[i - 1], hence the decrement before indexing.
      kept[--i] = true;
      --j;
    } else if (j > 0 && cost[i][j] == cost[i - 1][j - 1] + 1) {
      // A substitution: the reference word keeps its false.
      --i;
      --j;
    } else if (cost[i][j] == cost[i - 1][j] + 1) {
      --i;
    } else {
      // An insertion. It is reached only with j above 0, because cost[i][0] is i and the branch
      // before takes every cell of column 0.
      --j;
    }
  }
  return kept;
}

// Raw counts rather than rates, so that corpora can be added up and the overall rate weighs each
// by its number of words. An inserted word can raise errors but never phraseErrors, which looks at
// reference words alone.
struct Totals {
  size_t errors = 0;
  size_t words = 0;
  size_t phraseErrors = 0;
  size_t phraseWords = 0;
  double audioSeconds = 0;
  double cpuSeconds = 0;  // loading the model included
};

// CPU time of the whole process, so work on the decoder's own threads counts too and time spent
// waiting does not.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A corpus without any phrase word reports 0 rather than dividing by zero.
double percent(size_t part, size_t whole) {
  return whole == 0 ? 0.0 : 100.0 * double(part) / double(whole);
}

// One dictation through the transcriber interface, as the analyzer session drives it.
std::string dictate(SpeechTranscription& speech, const std::vector<int16_t>& samples,
                    const std::vector<std::string>& phrases) {
  const auto transcriber = speech.makeTranscriber(Locale{"en-US"}, {.volatileResults = true});
  const auto analyzer = speech.makeAnalyzer({transcriber});
  // Without phrases the context is left untouched, which is what makes the "without" run a plain
  // dictation.
  if (!phrases.empty()) {
    (void)analyzer->setContext({{{AnalysisContext::general, phrases}}});
  }
  const auto results = transcriber->results();
  const auto stream = std::make_shared<AnalyzerInputStream>();
  (void)analyzer->start(stream);
  // A pause before the speech and a short one after it: someone dictates, then presses stop.
  test::feed(*stream, test::silence(0.3));
  test::feed(*stream, samples);
  test::feed(*stream, test::silence(0.2));
  // Marks the end of the audio before the analyzer is asked to finalize through it.
  stream->finish();
  (void)analyzer->finalizeAndFinishThroughEndOfInput();
  std::string finalized;
  std::string volatileText;
  for (;;) {
    const TranscriptionStep step = results->next();
    // Any step that is not a result ends the loop, and the text gathered up to then is what gets
    // scored.
    if (step.kind != TranscriptionStep::Kind::result) break;
    if (step.result.isFinal) {
      finalized += step.result.text;
      // The final text takes the place of the volatile one; keeping both would count those words
      // twice.
      volatileText.clear();
    } else {
      volatileText = step.result.text;
    }
  }
  // Volatile text is still here only if no final result followed it, so the last words are scored
  // either way.
  return finalized + volatileText;
}

Totals run(const std::vector<std::string>& lists, const std::vector<std::string>& phrases,
           const std::set<std::string>& phraseWords, float weight,
           std::optional<float> learnedWeight, const fs::path& cacheRoot) {
  Totals all;
  for (const auto& list : lists) {
    Totals corpus;
    for (const auto& recording : bench::readCorpus(list)) {
      AnalyzerSettings settings;
      settings.decoder.phraseWeight = weight;
      if (learnedWeight) {
        settings.learnedModel = true;
        settings.decoder.learnedWeight = *learnedWeight;
      }
      // One folder per speaker: the transcription object is made anew for each recording, and this
      // path is what a speaker's recordings have in common.
      settings.meanCache = cacheRoot / recording.speaker;
      const auto speech =
          makePocketSphinxTranscription({defaultModelRoots().system, std::nullopt}, settings);
      const auto samples = bench::readSamples(recording.path);
      const double cpuBefore = cpuSeconds();
      const std::string text = dictate(*speech, samples, phrases);
      corpus.cpuSeconds += cpuSeconds() - cpuBefore;
      // The 0.5 s are the silences dictate() adds, 0.3 before and 0.2 after: 32000 samples count
      // as 2.5 s.
      corpus.audioSeconds += double(samples.size()) / 16000.0 + 0.5;
      const auto ref = test::wordsOf(recording.reference);
      const auto kept = keptWords(ref, test::wordsOf(text));
      corpus.errors += test::wordErrors(recording.reference, text);
      corpus.words += ref.size();
      for (size_t i = 0; i < ref.size(); ++i) {
        // Looks at single words wherever they occur, not at whole phrases, and in both runs, so
        // the two phrase rates share the same denominator. The lookup is exact: the set must spell
        // words as wordsOf() does.
        if (!phraseWords.count(ref[i])) continue;
        ++corpus.phraseWords;
        if (!kept[i]) ++corpus.phraseErrors;
      }
      std::printf("  %s\n    %s\n", recording.reference.c_str(), text.c_str());
    }
    std::printf("%s: WER %.1f %% (%zu/%zu), phrase words %.1f %% (%zu/%zu)\n", list.c_str(),
                percent(corpus.errors, corpus.words), corpus.errors, corpus.words,
                percent(corpus.phraseErrors, corpus.phraseWords), corpus.phraseErrors,
                corpus.phraseWords);
    all.errors += corpus.errors;
    all.words += corpus.words;
    all.phraseErrors += corpus.phraseErrors;
    all.phraseWords += corpus.phraseWords;
    all.audioSeconds += corpus.audioSeconds;
    all.cpuSeconds += corpus.cpuSeconds;
  }
  return all;
}

// The load result is a temporary that dies before the second clock reading, so releasing it is
// part of the time. A failed load gives -1, which sorts ahead of every real time.
double loadMilliseconds(const InstalledModel& model, const DecoderSettings& settings) {
  const auto before = std::chrono::steady_clock::now();
  const bool loaded = PocketSphinxDecoder::load(model, settings).ok();
  const auto after = std::chrono::steady_clock::now();
  return loaded ? std::chrono::duration<double, std::milli>(after - before).count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Starts from the decoder's own default, so a run without --weight measures the weight the
  // engine uses.
  float weight = DecoderSettings{}.phraseWeight;
  std::string only;
  std::optional<float> learnedWeight;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--weight" && i + 1 < argc) {
      weight = std::stof(argv[++i]);
    } else if (arg == "--learned-weight" && i + 1 < argc) {
      learnedWeight = std::stof(argv[++i]);
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      // An option given last, without its value, also ends up here as a plain argument.
      args.push_back(arg);
    }
  }
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: pocketsphinx-phrases [--weight W] PHRASES.txt CORPUS.tsv...\n");
    return 2;
  }
  const auto phrases = readPhrases(args[0]);
  const std::vector<std::string> lists(args.begin() + 1, args.end());
  std::set<std::string> phraseWords;
  // The predicate turns no word away, so words the model may not know are scored as well.
  for (const auto& run : phraseWordRuns(phrases, [](const std::string&) { return true; })) {
    phraseWords.insert(run.begin(), run.end());
  }

  const ModelCatalogue catalogue = ModelCatalogue::scan({defaultModelRoots().system, {}});
  const InstalledModel* model = catalogue.find("en-US");
  if (!model) {
    std::fprintf(stderr, "no en-US model installed\n");
    return 1;
  }
  DecoderSettings withPhrases;
  withPhrases.phrases = phrases;
  withPhrases.phraseWeight = weight;
  DecoderSettings withLearned;
  if (learnedWeight) {
    withLearned.learnedModel = learnedModelFile(model->tag);
    withLearned.learnedWeight = *learnedWeight;
  }
  std::vector<double> plain;
  std::vector<double> mixed;
  std::vector<double> learned;
  // Alternating, so that a busy moment of the machine falls on all.
  for (int i = 0; i < kLoads; ++i) {
    plain.push_back(loadMilliseconds(*model, DecoderSettings{}));
    mixed.push_back(loadMilliseconds(*model, withPhrases));
    if (learnedWeight) learned.push_back(loadMilliseconds(*model, withLearned));
  }
  std::sort(plain.begin(), plain.end());
  std::sort(mixed.begin(), mixed.end());
  std::sort(learned.begin(), learned.end());

  // The process id keeps runs at the same time from sharing speaker means.
  const fs::path cacheRoot =
      fs::temp_directory_path() / ("nelo-phrases-" + std::to_string(::getpid()));
  std::map<std::string, Totals> results;
  for (const std::string condition : {"without", "with"}) {
    if (!only.empty() && only != condition) continue;
    std::printf("== %s phrases\n", condition.c_str());
    // Each condition starts without stored means; otherwise "with" would profit from what
    // "without" had left behind.
    fs::remove_all(cacheRoot);
    const std::vector<std::string> used =
        condition == "with" ? phrases : std::vector<std::string>{};
    results[condition] = run(lists, used, phraseWords, weight, learnedWeight, cacheRoot);
  }
  fs::remove_all(cacheRoot);

  std::printf("\nphrase weight %.3f, %zu phrases\n", double(weight), phrases.size());
  // The map is ordered by key, so "with" is printed before "without" although it ran second.
  for (const auto& [condition, totals] : results) {
    std::printf(
        "  %-8s phrases: WER %5.1f %% (%zu/%zu), phrase words %5.1f %% (%zu/%zu), CPU s per "
        "audio s %.3f\n",
        condition.c_str(), percent(totals.errors, totals.words), totals.errors, totals.words,
        percent(totals.phraseErrors, totals.phraseWords), totals.phraseErrors, totals.phraseWords,
        totals.cpuSeconds / totals.audioSeconds);
  }
  std::printf("  model load, median of %d: %.0f ms without phrases, %.0f ms with\n", kLoads,
              plain[kLoads / 2], mixed[kLoads / 2]);
  // Empty unless --learned-weight was given, and then there is no median to index.
  if (!learned.empty()) {
    std::printf("  model load with the learned model, median of %d: %.0f ms\n", kLoads,
                learned[kLoads / 2]);
  }
  return 0;
}
