#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// PocketSphinx's C types, kept out of every file that does not call it.
struct logmath_s;
struct ngram_model_s;

namespace nelo {

// The weights a decoder gives its language models (-lw, -wip) and the base of its log tables
// (-logbase): models read with these mix with the decoder's search.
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

// The language models of a dictation's phrase lists: which of the phrases' words the dictionary
// holds (read from its file, in one pass for all lists), their runs, the runs' model as text and
// as PocketSphinx reads it, weighted as the decoder weighs its own. One per list with words the
// dictionary knows, in the lists' order; a reference each, which the caller owns.
std::vector<ngram_model_s*> readPhraseModels(const std::filesystem::path& dictionary,
                                             const std::vector<std::vector<std::string>>& lists,
                                             const LanguageWeights& weights, logmath_s* logMath);

}  // namespace nelo
