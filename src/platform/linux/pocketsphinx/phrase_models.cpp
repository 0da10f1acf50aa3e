#include "platform/linux/pocketsphinx/phrase_models.h"

#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <unordered_set>

#include "platform/linux/pocketsphinx/dictionary_words.h"
#include "platform/linux/pocketsphinx/phrase_language_model.h"

namespace nelo {

void LogMathFree::operator()(logmath_s* tables) const {
  logmath_free(tables);
}

std::vector<ngram_model_t*> readPhraseModels(const std::filesystem::path& dictionary,
                                             const std::vector<std::vector<std::string>>& lists,
                                             const LanguageWeights& weights, logmath_t* logMath) {
  std::vector<ngram_model_t*> models;
  // Every word a list could ask the dictionary about, then those it holds, in one read.
  std::unordered_set<std::string> asked;
  for (const auto& phrases : lists) {
    (void)phraseWordRuns(phrases, [&asked](const std::string& word) {
      asked.insert(word);
      return false;
    });
  }
  const auto known = wordsInDictionary(dictionary, asked);
  if (known.empty() || !logMath) return models;

  for (const auto& phrases : lists) {
    const auto runs = phraseWordRuns(
        phrases, [&known](const std::string& word) { return known.count(word) > 0; });
    if (runs.empty()) continue;
    ngram_model_t* model = readArpa(phraseLanguageModel(runs), nullptr, logMath);
    if (!model) continue;
    ngram_model_apply_weights(model, weights.languageWeight, weights.insertionPenalty);
    models.push_back(model);
  }
  return models;
}

}  // namespace nelo
