// Decodes a corpus with the engine's own decoding code (decoder, utterance tracker) under one
// choice of settings, and prints the word error rate, the CPU cost and what finishing the last
// utterance costs (the decoder's share of the time from "stop" to "final").
//
//   pocketsphinx-settings [--passes on|off] [--mean model|shipped|cache|shipped+cache]
//                         [--silence FRAMES] [--measure-mean] [--phrase-weight W]
//                         [--spoken-punctuation on|off|without:PHRASE]
//                         [--bounds SOUGHT,LONGEST] CORPUS.tsv...
//
// --phrase-weight sets the weight of the spoken punctuation (and of phrases, which this tool
// sends none of); --spoken-punctuation off favours none, without:PHRASE all but that one.
// --bounds sets the seconds of speech after which an utterance ends at a pause in the best path,
// and at which it ends wherever it is (UtteranceBounds).

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "corpus.h"
#include "platform/linux/pocketsphinx/model_catalogue.h"
#include "platform/linux/pocketsphinx/pocketsphinx_decoder.h"
#include "platform/linux/pocketsphinx/pocketsphinx_mean_cache.h"
#include "platform/linux/pocketsphinx/pocketsphinx_utterances.h"
#include "word_error_rate.h"

using namespace nelo;

namespace {

// CPU time of the whole process, all its threads together, in seconds. Only the difference between
// two calls means anything here; time spent waiting does not count.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A pause before the speech and a short one after it: someone dictates, then presses stop.
std::vector<int16_t> padded(const std::vector<int16_t>& samples) {
  // At 16000 samples a second this is 4800 zeros, 0.3 s, in front and 3200, 0.2 s, behind.
  // Multiplying before dividing keeps the integer arithmetic exact.
  std::vector<int16_t> out(16000 * 3 / 10, 0);
  out.insert(out.end(), samples.begin(), samples.end());
  out.insert(out.end(), 16000 * 2 / 10, 0);
  return out;
}

// Sums kept as counts rather than rates, so that recordings of different lengths can be added
// before dividing.
struct Totals {
  size_t errors = 0;
  size_t words = 0;
};

}  // namespace

int main(int argc, char** argv) {
  DecoderSettings settings;
  std::string meanChoice = "model";
  bool measureMean = false;
  UtteranceBounds bounds;
  std::vector<std::string> lists;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The check on i + 1 keeps ++i inside argv. Only the exact word "on" turns the passes on; any
    // other value turns them off.
    if (arg == "--passes" && i + 1 < argc) {
      settings.secondPasses = std::string(argv[++i]) == "on";
    } else if (arg == "--mean" && i + 1 < argc) {
      meanChoice = argv[++i];
    } else if (arg == "--silence" && i + 1 < argc) {
      settings.endSilenceFrames = std::stoi(argv[++i]);
    } else if (arg == "--measure-mean") {
      measureMean = true;
    } else if (arg == "--phrase-weight" && i + 1 < argc) {
      settings.phraseWeight = std::stof(argv[++i]);
    } else if (arg == "--bounds" && i + 1 < argc) {
      const std::string both = argv[++i];
      // stod stops at the comma, so "20,30" gives 20 * 16000 = 320000 samples here, and the text
      // after the comma gives 480000 below. Without a comma, npos + 1 wraps to 0 and the one
      // number sets both bounds.
      bounds.pauseSoughtAfter = size_t(std::stod(both) * 16000);
      bounds.longest = size_t(std::stod(both.substr(both.find(',') + 1)) * 16000);
    } else if (arg == "--spoken-punctuation" && i + 1 < argc) {
      const std::string choice = argv[++i];
      auto phrases = spokenPunctuationPhrases("en-US");
      if (choice == "off") phrases.clear();
      // "without:" is 8 characters long, so the rest is the phrase. It must equal a list entry
      // exactly, or nothing is removed; "on" matches neither test and keeps the full list.
      if (choice.starts_with("without:")) std::erase(phrases, choice.substr(8));
      settings.spokenPunctuation = phrases;
    } else {
      lists.push_back(arg);
    }
  }

  // Only the system root is taken from the defaults; the other is left empty.
  const ModelCatalogue catalogue = ModelCatalogue::scan(ModelRoots{defaultModelRoots().system, {}});
  const InstalledModel* model = catalogue.find("en-US");
  if (!model) {
    std::fprintf(stderr, "no en-US model installed\n");
    return 1;
  }

  // Holds the mean left by each speaker's latest recording, so in the cache modes the order of the
  // corpus lines affects the results.
  std::map<std::string, std::vector<float>> cachedMean;  // by speaker
  std::vector<std::vector<float>> finalMeans;
  std::map<std::string, Totals> bySpeaker;
  Totals all;
  std::vector<double> stopCosts;
  double audioSeconds = 0;
  double decodeCpu = 0;

  for (const auto& list : lists) {
    for (const auto& recording : bench::readCorpus(list)) {
      const auto samples = padded(bench::readSamples(recording.path));
      DecoderSettings fileSettings = settings;
      if (meanChoice == "shipped" || meanChoice == "shipped+cache") {
        fileSettings.initialMean = shippedCepstralMean(*model);
      }
      // Runs after the shipped mean is set, so a cached one replaces it. With "shipped+cache" a
      // speaker's first recording starts from the shipped mean and later ones from the previous
      // recording's; with "cache" the first keeps the settings' own initial mean.
      if (meanChoice == "cache" || meanChoice == "shipped+cache") {
        if (auto cached = cachedMean.find(recording.speaker); cached != cachedMean.end()) {
          fileSettings.initialMean = cached->second;
        }
      }
      // Each recording gets a fresh decoder, so what passes from one to the next is the cached
      // mean alone. Loading happens before the clocks start and is not measured.
      auto decoder = PocketSphinxDecoder::load(*model, fileSettings);
      if (!decoder.ok()) {
        std::fprintf(stderr, "%s\n", decoder.error().localizedDescription.c_str());
        return 1;
      }
      std::string finalized;
      std::string volatileText;
      // A final result is appended, while a volatile one replaces the volatile text before it. The
      // final also clears that text, or its words would be counted twice.
      UtteranceTracker tracker(
          *decoder.value(),
          [&](const TranscriptionResult& result) {
            if (result.isFinal) {
              finalized += result.text;
              volatileText.clear();
            } else {
              volatileText = result.text;
            }
          },
          nullptr, bounds);
      const double cpuBefore = cpuSeconds();
      (void)tracker.begin();
      // Feeds 800 samples, 50 ms, at a time, as a live source would deliver them. 2000 samples go
      // in as 800, 800 and 400.
      for (size_t at = 0; at < samples.size(); at += 800) {
        const size_t count = std::min<size_t>(800, samples.size() - at);
        (void)tracker.feed({samples.data() + at, count});
      }
      // Wall time, because this is the delay someone waits for after pressing stop. The CPU total
      // below covers the feeding and the finish together.
      const auto stopStart = std::chrono::steady_clock::now();
      (void)tracker.finish();
      const double stopCost =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - stopStart).count();
      decodeCpu += cpuSeconds() - cpuBefore;
      stopCosts.push_back(stopCost);
      // Counts the added silence too, since the decoder was fed it.
      audioSeconds += double(samples.size()) / 16000.0;
      // Read after finish(), so that the mean reflects the whole recording. It is stored in every
      // mode but read back only in the cache modes.
      cachedMean[recording.speaker] = decoder.value()->cepstralMean();
      finalMeans.push_back(decoder.value()->cepstralMean());

      // Volatile text that no final result replaced still counts as recognised.
      const std::string text = finalized + volatileText;
      const size_t errors = test::wordErrors(recording.reference, text);
      const size_t words = test::wordsOf(recording.reference).size();
      bySpeaker[recording.speaker].errors += errors;
      bySpeaker[recording.speaker].words += words;
      all.errors += errors;
      all.words += words;
      std::printf("%2zu/%2zu  stop %4.0f ms  %s\n      %s\n", errors, words, stopCost * 1000,
                  recording.path.c_str(), text.c_str());
    }
  }

  if (measureMean && !finalMeans.empty()) {
    std::vector<float> average(finalMeans.front().size(), 0.0f);
    for (const auto& mean : finalMeans) {
      // Divides each share before adding: means of 40 and 44 over two recordings give 20 + 22 =
      // 42. All means must have as many elements as the first.
      for (size_t i = 0; i < average.size(); ++i) average[i] += mean[i] / float(finalMeans.size());
    }
    std::printf("mean over %zu recordings:", finalMeans.size());
    for (float value : average) std::printf(" %.2f", double(value));
    std::printf("\n");
  }

  // Takes a copy, so sorting leaves the caller's list in its order. For an even count it picks the
  // upper of the middle two: of 4 values, the third smallest.
  auto median = [](std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf("\nsettings: passes %s, mean %s, silence %d frames\n",
              settings.secondPasses ? "on" : "off", meanChoice.c_str(), settings.endSilenceFrames);
  // Rates are pooled over words: 2 errors in 10 words and 0 in 90 give 2 %, not the 10 % that
  // averaging the two rates would.
  for (const auto& [speaker, totals] : bySpeaker) {
    std::printf("  %-12s WER %5.1f %% (%zu/%zu)\n", speaker.c_str(),
                100.0 * double(totals.errors) / double(totals.words), totals.errors, totals.words);
  }
  std::printf("  %-12s WER %5.1f %% (%zu/%zu)\n", "all",
              100.0 * double(all.errors) / double(all.words), all.errors, all.words);
  std::printf("  last utterance close: median %.0f ms, worst %.0f ms\n", median(stopCosts) * 1000,
              *std::max_element(stopCosts.begin(), stopCosts.end()) * 1000);
  // 0.25 here means a quarter of a second of CPU time for each second of audio.
  std::printf("  decoding CPU per audio second: %.3f\n", decodeCpu / audioSeconds);
  return 0;
}
