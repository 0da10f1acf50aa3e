#include "platform/linux/pocketsphinx/phrase_models.h"

#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <unordered_set>

#include "platform/linux/pocketsphinx/dictionary_words.h"
#include "platform/linux/pocketsphinx/phrase_language_model.h"

namespace nelo {

void LogMathFree::operator()(logmath_s* tables) const {
  logmath_free(tables);
}

PhraseModels::PhraseModels(std::filesystem::path dictionary,
                           std::vector<std::vector<std::string>> lists, LanguageWeights weights) {
  // No thread for nothing to build: a process that PocketSphinx ends with exit() while it loads
  // (the model checker, on a damaged model) then has no thread of ours left running.
  const bool anyPhrase =
      std::any_of(lists.begin(), lists.end(), [](const auto& list) { return !list.empty(); });
  if (!anyPhrase) return;
  thread_ = std::thread([this, dictionary = std::move(dictionary), lists = std::move(lists),
                         weights] { build(dictionary, lists, weights); });
}

PhraseModels::~PhraseModels() {
  if (thread_.joinable()) thread_.join();
  for (ngram_model_t* model : built_.models) ngram_model_free(model);
}

PhraseModels::Built PhraseModels::take() {
  if (thread_.joinable()) thread_.join();
  return std::move(built_);
}

void PhraseModels::build(const std::filesystem::path& dictionary,
                         const std::vector<std::vector<std::string>>& lists,
                         LanguageWeights weights) {
  // Every word a list could ask the dictionary about, then those it holds, in one read.
  std::unordered_set<std::string> asked;
  for (const auto& phrases : lists) {
    (void)phraseWordRuns(phrases, [&asked](const std::string& word) {
      asked.insert(word);
      return false;
    });
  }
  const auto known = wordsInDictionary(dictionary, asked);
  if (known.empty()) return;

  built_.logMath.reset(logmath_init(weights.logBase, 0, FALSE));
  if (!built_.logMath) return;
  for (const auto& phrases : lists) {
    const auto runs = phraseWordRuns(
        phrases, [&known](const std::string& word) { return known.count(word) > 0; });
    if (runs.empty()) continue;
    ngram_model_t* model = readArpa(phraseLanguageModel(runs), nullptr, built_.logMath.get());
    if (!model) continue;
    ngram_model_apply_weights(model, weights.languageWeight, weights.insertionPenalty);
    built_.models.push_back(model);
  }
}

}  // namespace nelo
