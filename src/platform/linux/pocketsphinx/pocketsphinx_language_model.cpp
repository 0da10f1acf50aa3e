#include "platform/linux/pocketsphinx/pocketsphinx_language_model.h"

#include <pocketsphinx.h>
#include <sphinxbase/ngram_model.h>

#include <cmath>
#include <string>

namespace nelo {

ngram_model_t* readLanguageModel(ps_decoder_t* decoder, cmd_ln_t* config,
                                 const std::filesystem::path& general,
                                 std::vector<ngram_model_t*> phraseModels, float phraseWeight) {
  ngram_model_t* generalModel =
      ngram_model_read(config, general.c_str(), NGRAM_AUTO, ps_get_logmath(decoder));
  std::vector<ngram_model_t*> models{generalModel};
  models.insert(models.end(), phraseModels.begin(), phraseModels.end());
  if (!generalModel || models.size() == 1) {
    for (size_t i = 1; i < models.size(); ++i) ngram_model_free(models[i]);
    return generalModel;
  }

  std::vector<std::string> nameTexts{"general"};
  for (size_t i = 1; i < models.size(); ++i) nameTexts.push_back("phrases" + std::to_string(i));
  std::vector<char*> names;
  for (auto& name : nameTexts) names.push_back(name.data());
  // The set adds its weights to scores that carry the language weight as an exponent, so the
  // weight is raised to it as well: a phrase word then scores at least phraseWeight times its
  // probability in its phrase model, and every other word exactly as before.
  const float languageWeight = cmd_ln_float32_r(config, "-lw");
  std::vector<float32> weights(models.size(), std::pow(phraseWeight, languageWeight));
  weights[0] = 1.0f;
  // Interpolated, not switched between: every word scores under all models at once.
  ngram_model_t* mixed = ngram_model_set_init(config, models.data(), names.data(), weights.data(),
                                              int32(models.size()));
  // The set holds references of its own.
  for (size_t i = 1; i < models.size(); ++i) ngram_model_free(models[i]);
  if (!mixed) return generalModel;
  ngram_model_free(generalModel);
  return mixed;
}

}  // namespace nelo
