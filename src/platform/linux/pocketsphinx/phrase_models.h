#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// PocketSphinx's C types, kept out of every file that does not call it.
struct logmath_s;
struct ngram_model_s;

namespace nelo {

// The weights a decoder gives its language models (-lw, -wip) and the base of its log tables
// (-logbase): phrase models read with these mix with the decoder's own general model.
struct LanguageWeights {
  float languageWeight = 6.5f;
  float insertionPenalty = 0.65f;
  double logBase = 1.0001;
};

struct LogMathFree {
  void operator()(logmath_s* tables) const;
};
// Log tables of our own; the models read with them must be freed first.
using LogMath = std::unique_ptr<logmath_s, LogMathFree>;

// The language models of a dictation's phrase lists, built on a thread of their own from the
// moment the decoder starts loading: which of the phrases' words the dictionary holds (read from
// its file), their runs, the runs' model as text and as PocketSphinx reads it. So a long list
// delays neither "listening" nor, while the acoustic model loads, the decoding. The models use
// log tables of their own with the decoder's base, which the set of models accepts.
class PhraseModels {
 public:
  PhraseModels(std::filesystem::path dictionary, std::vector<std::vector<std::string>> lists,
               LanguageWeights weights);
  // Waits for the thread; frees whatever was not taken.
  ~PhraseModels();
  PhraseModels(const PhraseModels&) = delete;
  PhraseModels& operator=(const PhraseModels&) = delete;

  struct Built {
    // One per list with words the dictionary knows, in the lists' order; a reference each,
    // which the taker owns.
    std::vector<ngram_model_s*> models;
    LogMath logMath;  // to be kept until the models are freed
  };
  // Waits for the build and hands it over; once.
  Built take();

 private:
  void build(const std::filesystem::path& dictionary,
             const std::vector<std::vector<std::string>>& lists, LanguageWeights weights);

  Built built_;  // written by the thread alone until it is joined
  std::thread thread_;
};

}  // namespace nelo
