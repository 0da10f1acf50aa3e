#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// What a dictation adds to the model's own words and general language model.
struct ModelAdditions {
  std::filesystem::path dictionary;  // the model's pronunciation dictionary
  std::string languageTag;           // the model's language, for the letter-to-sound rules
  std::vector<std::vector<std::string>> phraseLists;
  // The user's learned model (storage/learned_model.h), when there may be one.
  std::optional<std::filesystem::path> learnedModel;
};

// The language models of a dictation's phrase lists and of what the user's writing taught: which
// of their words the dictionary holds (read from its file, in one pass for all of them),
// pronunciations by rule for the others (letterToSound), the phrases' runs, the models as text and
// as PocketSphinx reads them, weighted as the decoder weighs its own.
struct AddedModels {
  // One per list with words the decoder can hear, in the lists' order; a reference each, which
  // the caller owns.
  std::vector<ngram_model_s*> phraseModels;
  // The learned model, or null; a reference the caller owns.
  ngram_model_s* learned = nullptr;
  // Words the dictionary lacks that the models hold, with the pronunciation the letter-to-sound
  // rules give each (phones separated by spaces), for the decoder's dictionary.
  std::vector<std::pair<std::string, std::string>> pronunciations;
  // The user's spellings of learned words (heard form, written form), for the final text.
  std::vector<std::pair<std::string, std::string>> spellings;
  // Why a learned model there is was left out, for a note on standard error.
  std::optional<std::string> learnedNote;
};
AddedModels readAddedModels(const ModelAdditions& additions, const LanguageWeights& weights,
                            logmath_s* logMath);

}  // namespace nelo
