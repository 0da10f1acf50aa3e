#include "platform/linux/pocketsphinx/pocketsphinx_decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>
#include <sphinxbase/ngram_model.h>

#include <mutex>

#include "platform/linux/pocketsphinx/pocketsphinx_language_model.h"

namespace nelo {

namespace {
// The same name must reach ps_set_lm and ps_set_search, since the second finds the search by it.
constexpr const char* kSearch = "dictation";
}  // namespace

void silencePocketSphinxLogging() {
  // The log setting is reached from every load(), perhaps on several threads; the flag lets it run
  // once.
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
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(),
                                 "-dict", model.dictionary.c_str(), "-fwdflat", secondPasses,
                                 "-bestpath", secondPasses, "-vad_postspeech", postSpeech.c_str(),
                                 "-compallsen", settings.scoreAllSenones ? "yes" : "no", nullptr);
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
  loaded->restartMean(settings.initialMean);
  return loaded;
}

PocketSphinxDecoder::PocketSphinxDecoder(cmd_ln_s* config, ps_decoder_s* decoder)
    : config_(config), decoder_(decoder) {}

PocketSphinxDecoder::~PocketSphinxDecoder() {
  // The decoder goes first, then this object's reference to the configuration it was built from.
  ps_free(decoder_);
  cmd_ln_free_r(config_);
}

MaybeError PocketSphinxDecoder::startUtterance() {
  if (ps_start_utt(decoder_) < 0) return PlatformError{"the decoder could not start listening"};
  return std::nullopt;
}

MaybeError PocketSphinxDecoder::process(std::span<const int16_t> samples) {
  if (samples.empty()) return std::nullopt;
  // The two FALSE arguments ask for the search to run now and say that the block is not the whole
  // utterance, so more may follow. The length is in samples, not bytes.
  if (ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, FALSE) < 0) {
    return PlatformError{"the decoder could not process the audio"};
  }
  return std::nullopt;
}

bool PocketSphinxDecoder::inSpeech() const {
  return ps_get_in_speech(decoder_) != 0;
}

std::string PocketSphinxDecoder::hypothesis() const {
  // Null when there is no hypothesis yet, which must not reach the string constructor. The text
  // belongs to the decoder, hence the copy.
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
  // Sized before the call because cmn_live_get writes veclen values into it.
  std::vector<mfcc_t> mean(size_t(cmn->veclen));
  cmn_live_get(cmn, mean.data());
  return {mean.begin(), mean.end()};
}

void PocketSphinxDecoder::restartMean(const std::vector<float>& mean) {
  cmn_t* cmn = ps_get_feat(decoder_)->cmn_struct;
  if (!cmn || mean.size() != size_t(cmn->veclen)) return;
  std::vector<mfcc_t> values(mean.begin(), mean.end());
  cmn_live_set(cmn, values.data());
}

Expected<std::vector<std::vector<float>>> PocketSphinxDecoder::speechCepstra(
    std::span<const int16_t> samples) const {
  // A front end of its own, made from the decoder's settings (the model's feat.params and the
  // detector's), so the decoder's own stays where it is.
  fe_t* frontEnd = fe_init_auto_r(config_);
  if (!frontEnd) return PlatformError{"the feature extractor could not be set up"};
  const size_t width = size_t(fe_get_output_size(frontEnd));
  constexpr int32 kBlockFrames = 64;
  mfcc_t** block = static_cast<mfcc_t**>(ckd_calloc_2d(kBlockFrames, width, sizeof(mfcc_t)));
  std::vector<std::vector<float>> frames;
  const auto take = [&](int32 count) {
    for (int32 i = 0; i < count; ++i) {
      std::vector<float>& frame = frames.emplace_back(width);
      for (size_t j = 0; j < width; ++j) frame[j] = MFCC2FLOAT(block[i][j]);
    }
  };
  fe_start_utt(frontEnd);
  const int16* next = samples.data();
  size_t left = samples.size();
  bool failed = false;
  while (left > 0 && !failed) {
    int32 count = kBlockFrames;
    failed = fe_process_frames(frontEnd, &next, &left, block, &count, nullptr) < 0;
    if (!failed) take(count);
  }
  int32 last = 0;
  if (!failed && fe_end_utt(frontEnd, block[0], &last) >= 0) take(last);
  ckd_free_2d(block);
  fe_free(frontEnd);
  if (failed) return PlatformError{"the feature extractor could not process the audio"};
  return frames;
}

std::optional<PocketSphinxDecoder::Alignment> PocketSphinxDecoder::alignmentScore(
    const std::string& words, std::span<const int16_t> samples) {
  constexpr const char* kAlignment = "alignment";
  std::vector<std::string> sequence;
  for (size_t at = 0; at < words.size();) {
    const size_t end = std::min(words.find(' ', at), words.size());
    if (end > at) sequence.push_back(words.substr(at, end - at));
    at = end + 1;
  }
  // The words one after the other, with silence allowed before, between and after them, and
  // nothing else: the noise words a grammar search adds by itself could cover speech that the
  // words do not fit, and a text that does not fit must score as badly as it fits.
  logmath_t* logMath = ps_get_logmath(decoder_);
  const auto states = int32(std::max<size_t>(sequence.size(), 1) + 1);
  fsg_model_t* grammar =
      fsg_model_init(kAlignment, logMath, cmd_ln_float32_r(config_, "-lw"), states);
  grammar->start_state = 0;
  grammar->final_state = states - 1;
  if (sequence.empty()) {
    fsg_model_trans_add(grammar, 0, 1, 0, fsg_model_word_add(grammar, "<sil>"));
  }
  for (size_t i = 0; i < sequence.size(); ++i) {
    fsg_model_trans_add(grammar, int32(i), int32(i + 1), 0,
                        fsg_model_word_add(grammar, sequence[i].c_str()));
  }
  fsg_model_add_silence(grammar, "<sil>", -1, cmd_ln_float32_r(config_, "-silprob"));
  // The search keeps every path through so small a grammar, however badly it fits: a text that
  // fits the audio badly must still reach its end and be scored, not be pruned away. The search
  // takes its beams from the settings as it is made.
  const char* beams[] = {"-beam", "-pbeam", "-wbeam"};
  double decoding[3];
  for (int i = 0; i < 3; ++i) {
    decoding[i] = cmd_ln_float64_r(config_, beams[i]);
    cmd_ln_set_float64_r(config_, beams[i], 1e-300);
  }
  const bool searchAdded = ps_set_fsg(decoder_, kAlignment, grammar) >= 0;
  for (int i = 0; i < 3; ++i) cmd_ln_set_float64_r(config_, beams[i], decoding[i]);
  fsg_model_free(grammar);  // the search holds its own reference

  const std::vector<float> mean = cepstralMean();
  const auto restore = [&] {
    ps_set_search(decoder_, kSearch);
    restartMean(mean);
  };
  if (!searchAdded || ps_set_search(decoder_, kAlignment) < 0) {
    restore();
    return std::nullopt;
  }
  int32 score = 0;
  const char* aligned = nullptr;
  if (ps_start_utt(decoder_) >= 0 &&
      ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, FALSE) >= 0 &&
      ps_end_utt(decoder_) >= 0) {
    aligned = ps_get_hyp(decoder_, &score);
  }
  // A search that reached no end of the words gives the best partial path instead.
  std::string joined;
  for (const auto& word : sequence) joined += (joined.empty() ? "" : " ") + word;
  const bool complete = aligned && joined == aligned;
  const int frames = ps_get_n_frames(decoder_);
  restore();
  if (!complete) return std::nullopt;

  // The words' language-model score as the search adds it (its weights are applied to the model).
  ngram_model_t* languageModel = ps_get_lm(decoder_, kSearch);
  if (!languageModel) return std::nullopt;
  std::vector<int32> history{ngram_wid(languageModel, "<s>")};
  int32 language = 0;
  sequence.push_back("</s>");
  for (const auto& word : sequence) {
    const int32 id = ngram_wid(languageModel, word.c_str());
    int32 used = 0;
    // The history most recent first, as the model wants it.
    std::vector<int32> recent(history.rbegin(), history.rend());
    language += ngram_ng_score(languageModel, id, recent.data(), int32(recent.size()), &used);
    history.push_back(id);
    if (history.size() > 2) history.erase(history.begin());
  }
  // The search keeps its scores shifted right by 10 bits of the log base (PocketSphinx's
  // SENSCR_SHIFT); the language model's are not.
  constexpr int kScoreShift = 10;
  const double path = logmath_log_to_ln(logMath, 1) * double(score) * double(1 << kScoreShift);
  return Alignment{path + logmath_log_to_ln(logMath, language), frames};
}

}  // namespace nelo
