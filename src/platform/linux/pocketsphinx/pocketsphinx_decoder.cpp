#include "platform/linux/pocketsphinx/pocketsphinx_decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/ngram_model.h>

#include <mutex>

#include "platform/linux/pocketsphinx/pocketsphinx_language_model.h"

namespace nelo {

namespace {
constexpr const char* kSearch = "dictation";
}  // namespace

void silencePocketSphinxLogging() {
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

Expected<std::unique_ptr<PocketSphinxDecoder>> PocketSphinxDecoder::load(
    const InstalledModel& model, const DecoderSettings& settings) {
  silencePocketSphinxLogging();
  const std::string where = " (" + model.directory.string() + ")";
  const std::string postSpeech = std::to_string(settings.endSilenceFrames);
  const char* secondPasses = settings.secondPasses ? "yes" : "no";
  // No "-lm": the language model is read below, so that it can be mixed with the phrases' one
  // before the one search over it is built.
  cmd_ln_t* config =
      cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(), "-dict",
                  model.dictionary.c_str(), "-fwdflat", secondPasses, "-bestpath", secondPasses,
                  "-vad_postspeech", postSpeech.c_str(), nullptr);
  if (!config) {
    return PlatformError{"the speech model could not be configured" + where};
  }
  const PlatformError notLoaded{"the speech model could not be loaded" + where +
                                "; reinstall it or remove that directory"};
  // The language models are read beside the acoustic model's load, which takes longer.
  const LanguageWeights weights{cmd_ln_float32_r(config, "-lw"), cmd_ln_float32_r(config, "-wip"),
                                double(cmd_ln_float32_r(config, "-logbase"))};
  LanguageModelLoad languageModelLoad(
      model.languageModel,
      {model.dictionary,
       model.tag,
       {settings.spokenPunctuation.value_or(spokenPunctuationPhrases(model.tag)), settings.phrases},
       settings.learnedModel},
      weights, settings.phraseWeight, settings.learnedWeight);
  ps_decoder_t* decoder = ps_init(config);
  if (!decoder) {
    cmd_ln_free_r(config);
    return notLoaded;
  }
  std::unique_ptr<PocketSphinxDecoder> loaded(new PocketSphinxDecoder(config, decoder));

  LanguageModelLoad::Loaded languageModel = languageModelLoad.take();
  loaded->languageModelLogMath_ = std::move(languageModel.logMath);
  loaded->learnedSpellings_ = std::move(languageModel.spellings);
  loaded->learnedModelNote_ = std::move(languageModel.learnedNote);
  if (!languageModel.model) return notLoaded;
  // Before the search is built, which looks its words up in the dictionary once.
  for (const auto& [word, phones] : languageModel.pronunciations) {
    (void)ps_add_word(decoder, word.c_str(), phones.c_str(), FALSE);
  }
  const int searchAdded = ps_set_lm(decoder, kSearch, languageModel.model);
  ngram_model_free(languageModel.model);  // the search holds its own reference
  if (searchAdded < 0 || ps_set_search(decoder, kSearch) < 0) return notLoaded;

  // Set after loading: the model's feat.params would override a -cmninit option.
  cmn_t* cmn = ps_get_feat(decoder)->cmn_struct;
  if (cmn && settings.initialMean.size() == size_t(cmn->veclen)) {
    std::vector<mfcc_t> mean(settings.initialMean.begin(), settings.initialMean.end());
    cmn_live_set(cmn, mean.data());
  }
  return loaded;
}

PocketSphinxDecoder::PocketSphinxDecoder(cmd_ln_s* config, ps_decoder_s* decoder)
    : config_(config), decoder_(decoder) {}

PocketSphinxDecoder::~PocketSphinxDecoder() {
  ps_free(decoder_);
  cmd_ln_free_r(config_);
}

MaybeError PocketSphinxDecoder::startUtterance() {
  if (ps_start_utt(decoder_) < 0) return PlatformError{"the decoder could not start listening"};
  return std::nullopt;
}

MaybeError PocketSphinxDecoder::process(std::span<const int16_t> samples) {
  if (samples.empty()) return std::nullopt;
  if (ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, FALSE) < 0) {
    return PlatformError{"the decoder could not process the audio"};
  }
  return std::nullopt;
}

bool PocketSphinxDecoder::inSpeech() const {
  return ps_get_in_speech(decoder_) != 0;
}

std::string PocketSphinxDecoder::hypothesis() const {
  const char* hypothesis = ps_get_hyp(decoder_, nullptr);
  return hypothesis ? std::string(hypothesis) : std::string();
}

double PocketSphinxDecoder::silenceEndingBestPath() const {
  std::string last;
  int first = 0;
  int end = -1;
  for (ps_seg_t* segment = ps_seg_iter(decoder_); segment; segment = ps_seg_next(segment)) {
    last = ps_seg_word(segment);
    ps_seg_frames(segment, &first, &end);
  }
  // The decoder's own words for silence, the same in every model: the utterance's start and end,
  // and a pause within it.
  if (last != "<sil>" && last != "<s>" && last != "</s>") return 0;
  return double(end - first + 1) / double(cmd_ln_int32_r(config_, "-frate"));
}

MaybeError PocketSphinxDecoder::endUtterance() {
  if (ps_end_utt(decoder_) < 0) return PlatformError{"the decoder could not finish an utterance"};
  return std::nullopt;
}

std::vector<float> PocketSphinxDecoder::cepstralMean() const {
  cmn_t* cmn = ps_get_feat(decoder_)->cmn_struct;
  if (!cmn) return {};
  std::vector<mfcc_t> mean(size_t(cmn->veclen));
  cmn_live_get(cmn, mean.data());
  return {mean.begin(), mean.end()};
}

}  // namespace nelo
