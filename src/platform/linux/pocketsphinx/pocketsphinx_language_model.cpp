#include "platform/linux/pocketsphinx/pocketsphinx_language_model.h"

#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace nelo {

namespace {

// The general model with the learned model (when there is one) and the phrases' models
// interpolated in; takes their references. The set adds its weights to scores that carry the
// language weight as an exponent, so the weight is raised to it as well: a phrase word then scores
// at least phraseWeight times its probability in its phrase model (a learned one learnedWeight
// times), and every other word exactly as before.
ngram_model_t* mix(ngram_model_t* general, ngram_model_t* learned, float learnedWeight,
                   const std::vector<ngram_model_t*>& phraseModels, float phraseWeight,
                   float languageWeight) {
  std::vector<ngram_model_t*> models{general};
  std::vector<std::string> nameTexts{"general"};
  if (learned) {
    models.push_back(learned);
    nameTexts.push_back("learned");
  }
  const size_t firstPhrases = models.size();
  models.insert(models.end(), phraseModels.begin(), phraseModels.end());
  if (models.size() == 1) return general;

  for (size_t i = firstPhrases; i < models.size(); ++i) {
    nameTexts.push_back("phrases" + std::to_string(i));
  }
  std::vector<char*> names;
  for (auto& name : nameTexts) names.push_back(name.data());
  std::vector<float32> weights(models.size(), std::pow(phraseWeight, languageWeight));
  weights[0] = 1.0f;
  if (learned) weights[1] = std::pow(learnedWeight, languageWeight);
  // Interpolated, not switched between: every word scores under all models at once.
  ngram_model_t* mixed = ngram_model_set_init(nullptr, models.data(), names.data(), weights.data(),
                                              int32(models.size()));
  // The set holds references of its own.
  for (size_t i = 1; i < models.size(); ++i) ngram_model_free(models[i]);
  if (!mixed) return general;
  ngram_model_free(general);
  return mixed;
}

}  // namespace

LanguageModelLoad::LanguageModelLoad(std::filesystem::path general, ModelAdditions additions,
                                     LanguageWeights weights, float phraseWeight,
                                     float learnedWeight)
    : general_(std::move(general)), weights_(weights) {
  // With the table of sums the decoder keeps for its second passes: the set sums the models'
  // probabilities of every word it scores, and the table makes that a look-up.
  loaded_.logMath.reset(logmath_init(weights.logBase, 0, TRUE));
  if (!loaded_.logMath) return;
  // Nothing to mix in, no thread: a process that PocketSphinx ends with exit() while it loads
  // (the model checker, on a damaged model) then has no thread of ours left running, and the
  // general model is read in take(), after the acoustic model.
  const bool anyPhrase = std::any_of(additions.phraseLists.begin(), additions.phraseLists.end(),
                                     [](const auto& list) { return !list.empty(); });
  if (!anyPhrase && !additions.learnedModel) return;
  // The models read with the tables only look them up, so the threads share them.
  generalThread_ = std::thread([this] { generalModel_ = readGeneral(); });
  phrasesThread_ =
      std::thread([this, additions = std::move(additions), phraseWeight, learnedWeight] {
        readAndMix(additions, phraseWeight, learnedWeight);
      });
}

LanguageModelLoad::~LanguageModelLoad() {
  if (phrasesThread_.joinable()) phrasesThread_.join();
  if (loaded_.model) ngram_model_free(loaded_.model);
}

LanguageModelLoad::Loaded LanguageModelLoad::take() {
  if (phrasesThread_.joinable()) {
    phrasesThread_.join();
  } else if (loaded_.logMath && !loaded_.model) {
    loaded_.model = readGeneral();
  }
  return std::exchange(loaded_, {});
}

ngram_model_t* LanguageModelLoad::readGeneral() const {
  ngram_model_t* model =
      ngram_model_read(nullptr, general_.c_str(), NGRAM_AUTO, loaded_.logMath.get());
  if (model) ngram_model_apply_weights(model, weights_.languageWeight, weights_.insertionPenalty);
  return model;
}

void LanguageModelLoad::readAndMix(const ModelAdditions& additions, float phraseWeight,
                                   float learnedWeight) {
  AddedModels added = readAddedModels(additions, weights_, loaded_.logMath.get());
  loaded_.pronunciations = std::move(added.pronunciations);
  loaded_.spellings = std::move(added.spellings);
  loaded_.learnedNote = std::move(added.learnedNote);
  generalThread_.join();
  if (!generalModel_) {
    for (ngram_model_t* model : added.phraseModels) ngram_model_free(model);
    if (added.learned) ngram_model_free(added.learned);
    return;
  }
  loaded_.model = mix(generalModel_, added.learned, learnedWeight, added.phraseModels, phraseWeight,
                      weights_.languageWeight);
}

}  // namespace nelo
