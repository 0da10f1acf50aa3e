#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/pocketsphinx/phrase_models.h"

// PocketSphinx's C types, kept out of every file that does not call it.
struct ngram_model_s;

namespace nelo {

// The language model a decoder searches with, read on threads of its own from the moment the
// decoder starts loading its acoustic model, which takes longer: the model's general one, mixed
// with the model the user's writing taught (learnedWeight is its share) and the small model of
// each list of phrases (readAddedModels; phraseWeight is each one's share). Each list is a model
// of its own, so that one list's words do not dilute another's however long it grows. So neither
// the general model's read, a long list nor a large learned model adds much to the time before
// the decoding starts. With no phrase in any list and no learned model, the general model alone is
// read, in take(). The models share log tables of their own with the decoder's base, which its
// search accepts as its own.
class LanguageModelLoad {
 public:
  LanguageModelLoad(std::filesystem::path general, ModelAdditions additions,
                    LanguageWeights weights, float phraseWeight, float learnedWeight);
  // Waits for the threads; frees whatever was not taken.
  ~LanguageModelLoad();
  LanguageModelLoad(const LanguageModelLoad&) = delete;
  LanguageModelLoad& operator=(const LanguageModelLoad&) = delete;

  struct Loaded {
    // A reference, which the taker owns; null when the general model cannot be read. When the
    // phrases' models cannot be mixed in, the general model serves alone, since phrases only
    // ever help.
    ngram_model_s* model = nullptr;
    LogMath logMath;  // to be kept until the model is freed
    // What readAddedModels found beside the models: pronunciations for the decoder's dictionary,
    // the user's spellings, a note on a learned model left out.
    std::vector<std::pair<std::string, std::string>> pronunciations;
    std::vector<std::pair<std::string, std::string>> spellings;
    std::optional<std::string> learnedNote;
  };
  // Waits for the load and hands it over; once.
  Loaded take();

 private:
  ngram_model_s* readGeneral() const;
  // On phrasesThread_: the phrases' and the learned models, then, once generalThread_ has read
  // the general model, their mix.
  void readAndMix(const ModelAdditions& additions, float phraseWeight, float learnedWeight);

  const std::filesystem::path general_;
  const LanguageWeights weights_;
  Loaded loaded_;  // written by the threads alone until phrasesThread_ is joined
  ngram_model_s* generalModel_ = nullptr;  // written by generalThread_ alone until it is joined
  std::thread generalThread_;              // joined by phrasesThread_
  std::thread phrasesThread_;
};

}  // namespace nelo
