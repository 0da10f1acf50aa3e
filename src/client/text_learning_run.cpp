#include "client/text_learning_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "client/ngram_counts.h"
#include "client/profile_update.h"
#include "client/terminal_text.h"
#include "client/writing_files.h"
#include "storage/kept_dictations.h"
#include "storage/language_folders.h"
#include "storage/learned_model.h"
#include "storage/user_folders.h"
#include "text/spoken_form.h"

namespace nelo::client {

namespace fs = std::filesystem;

namespace {

// The most spellings a model keeps: the commonest words written with capitals.
constexpr size_t kMostSpellings = 5000;
// The largest model text kept: what every dictation reads at its start, beside the general model.
// More writing keeps only the word triples it repeats, then only pairs. On git's manual pages
// (339 000 words) keeping the repeated triples alone (3.8 MB instead of 8.5) heard the held-back
// sentences as well (22.0 % of the words wrong against 22.3 %) and cost a dictation 11 MB and
// 160 ms less (bench/learned-text).
constexpr size_t kLargestModelText = size_t(4) << 20;

// The model of the counts, within kLargestModelText.
std::string boundedModel(const NgramCounts& counts) {
  std::string arpa;
  for (uint32_t least = 1; least <= 64; least *= 2) {
    arpa = counts.arpa(NgramCounts::Smoothing::wittenBell, least);
    if (arpa.size() <= kLargestModelText) return arpa;
  }
  return counts.arpa(NgramCounts::Smoothing::wittenBell, UINT32_MAX);
}

// Shows how far learning has come on standard error: one line redrawn on a terminal, a line
// for each quarter otherwise (a script's log).
class Progress {
 public:
  Progress() : terminal_(::isatty(STDERR_FILENO) != 0) {}
  void show(double fraction, const std::string& what) {
    const int quarter = int(fraction * 4);
    if (terminal_) {
      writeAll(STDERR_FILENO,
               "\r\x1b[Klearning " + std::to_string(int(fraction * 100)) + "%: " + what);
      shown_ = true;
    } else if (quarter > lastQuarter_) {
      lastQuarter_ = quarter;
      writeAll(STDERR_FILENO,
               "learning " + std::to_string(int(fraction * 100)) + "%: " + what + "\n");
    }
  }
  // Clears the redrawn line, before the outcome is written.
  void finish() {
    if (terminal_ && shown_) writeAll(STDERR_FILENO, "\r\x1b[K");
    shown_ = false;
  }
  ~Progress() { finish(); }

 private:
  bool terminal_;
  bool shown_ = false;
  int lastQuarter_ = -1;
};

std::string megabytes(size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
  return text;
}

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// How the user writes each word, away from a sentence's start (where any word takes a capital).
class Spellings {
 public:
  void add(const SpokenSentence& sentence) {
    for (size_t i = 1; i < sentence.size(); ++i) {
      if (sentence[i].written.empty()) continue;
      ++forms_[sentence[i].said][sentence[i].written];
    }
  }
  // The words written otherwise than the recogniser writes them nearly always (nine times in
  // ten, and at least twice), away from a sentence's start: "Kubernetes", "iPhone", "GitHub";
  // never "Additionally" after a heading the text did not end with a full stop, nor "NOTE".
  std::vector<std::pair<std::string, std::string>> chosen() const {
    std::vector<std::pair<size_t, std::pair<std::string, std::string>>> found;
    for (const auto& [said, forms] : forms_) {
      size_t total = 0;
      const std::pair<const std::string, size_t>* best = nullptr;
      for (const auto& form : forms) {
        total += form.second;
        if (!best || form.second > best->second) best = &form;
      }
      if (best->first != said && best->second >= 2 && 10 * best->second >= 9 * total) {
        found.push_back({best->second, {said, best->first}});
      }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::pair<std::string, std::string>> spellings;
    for (size_t i = 0; i < found.size() && i < kMostSpellings; ++i) {
      spellings.push_back(found[i].second);
    }
    std::sort(spellings.begin(), spellings.end());
    return spellings;
  }

 private:
  std::unordered_map<std::string, std::map<std::string, size_t>> forms_;
};

std::vector<std::string> saidWords(const SpokenSentence& sentence) {
  std::vector<std::string> words;
  for (const auto& word : sentence) words.push_back(word.said);
  return words;
}

// The words of the dictations the engine kept in this language, one utterance a file.
size_t addKeptDictations(const std::string& tag, NgramCounts& counts) {
  const auto root = keptDictationsFolder();
  const auto folder = root ? languageFolder(*root, tag) : std::nullopt;
  if (!folder) return 0;
  size_t added = 0;
  for (const auto& utterance : keptUtterances(*folder)) {
    for (const auto& sentence : spokenSentences(tag, readBytes(utterance.words))) {
      counts.add(saidWords(sentence));
      ++added;
    }
  }
  return added;
}

int learn(const Options& options, const std::string& name) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<fs::path> paths(options.learnText.begin(), options.learnText.end());
  const auto found = findWritingFiles(paths);
  if (const auto* error = std::get_if<std::string>(&found)) return failure(*error);
  const auto& files = std::get<WritingFiles>(found);

  Progress progress;
  NgramCounts counts;
  Spellings spellings;
  size_t read = 0;
  for (size_t i = 0; i < files.files.size(); ++i) {
    const auto& file = files.files[i];
    const std::string bytes = readBytes(file);
    read += bytes.size();
    for (const auto& sentence : spokenSentences(name, plainText(file, bytes))) {
      counts.add(saidWords(sentence));
      spellings.add(sentence);
    }
    progress.show(0.8 * double(read) / double(std::max<size_t>(files.bytes, 1)),
                  "read " + std::to_string(i + 1) + " of " + std::to_string(files.files.size()) +
                      " files (" + megabytes(read) + ")");
  }
  const size_t dictated = addKeptDictations(name, counts);
  if (counts.words() == 0) {
    progress.finish();
    return failure("no words to learn were found in what was named");
  }
  progress.show(0.85,
                "building the language model of " + std::to_string(counts.words()) + " words");
  LearnedModel model{name, spellings.chosen(), boundedModel(counts)};
  if (model.arpa.size() > kLargestLearnedModel / 2) {
    progress.finish();
    return failure("what was named holds too many different words (" +
                   std::to_string(counts.vocabulary()) +
                   ") to make a model a dictation can read; learn from your own writing only");
  }
  progress.show(0.95, "saving it");
  if (auto error = installLearnedModel(model)) {
    progress.finish();
    return failure(error->localizedDescription);
  }
  progress.show(1.0, "done");
  progress.finish();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char took[32];
  std::snprintf(took, sizeof took, "%.1f s", seconds);
  writeAll(STDOUT_FILENO,
           "learnt " + std::to_string(counts.words()) + " words (" +
               std::to_string(counts.vocabulary()) + " different) in " +
               std::to_string(counts.sentences()) + " sentences from " +
               std::to_string(files.files.size()) + " files" +
               (dictated ? " and " + std::to_string(dictated) + " kept dictations" : "") + " in " +
               took + "; every dictation in " + name +
               " uses it from now on (--learn-text --undo brings back what it replaced, "
               "--forget-text removes it)\n");
  return 0;
}

}  // namespace

int runTextLearning(const Options& options) {
  const std::string tag = languageTag(options);
  const auto general = generalModelFor(tag);
  if (!general) return 1;
  const std::string& name = general->tag;
  if (options.forgetText) {
    const auto forgot = forgetLearnedModel(name);
    if (!forgot.ok()) return failure(forgot.error().localizedDescription);
    writeAll(STDOUT_FILENO,
             forgot.value() ? "what nelo-speech learnt of your writing in " + name + " is removed\n"
                            : "nothing was learnt of your writing in " + name + "\n");
    return 0;
  }
  if (options.undo) {
    if (auto error = undoLearnedModel(name)) return failure(error->localizedDescription);
    writeAll(STDOUT_FILENO, "the learned model the last --learn-text replaced is back in " + name +
                                " (--undo again takes it back)\n");
    return 0;
  }
  return learn(options, name);
}

}  // namespace nelo::client
