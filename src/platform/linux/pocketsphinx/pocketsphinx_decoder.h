#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "platform/linux/pocketsphinx/model_catalogue.h"
#include "platform/linux/pocketsphinx/phrase_models.h"
#include "platform/linux/pocketsphinx/spoken_punctuation_phrases.h"

// PocketSphinx's C types, kept out of every file that does not call it.
struct ps_decoder_s;
struct cmd_ln_s;

namespace nelo {

// How a decoder is set up; the defaults are the ones the engine ships with.
struct DecoderSettings {
  // The second passes at the end of each utterance (-fwdflat, -bestpath). On everyday dictation,
  // with punctuation spoken and numbers said, they take about a quarter of the word errors away
  // (bench/formatting); they cost a tenth more processor time and, when "stop" comes while the
  // user still speaks, about 0.1 s more before the final text.
  bool secondPasses = true;
  // Frames (10 ms each) of silence that end an utterance.
  int endSilenceFrames = 30;
  // The cepstral mean to start from; empty keeps the model's own (or, in the analyzer, the
  // one measured for Debian's model).
  std::vector<float> initialMean;
  // Contextual phrases whose words the search favours, and how strongly: a phrase word scores
  // at least this fraction of its probability in a language model of the phrases alone. Between
  // 0.01 and 0.1 the phrase words were heard equally well and other speech as well as without
  // phrases; 0.3 began to cost other words, 0.001 lost phrase words (bench/pocketsphinx).
  std::vector<std::string> phrases;
  float phraseWeight = 0.03f;
  // Spoken punctuation, favoured as strongly as the phrases on every dictation, in a model of
  // its own: by default the model's language's (spokenPunctuationPhrases); empty favours
  // nothing beyond the phrases.
  std::optional<std::vector<std::string>> spokenPunctuation;
  // The model the user's writing taught (nelo-dictate --learn-text), when there may be one, and
  // its share beside the general model: a learned word scores at least this fraction of its
  // probability in the learned model. On sentences of writing held back from what was learnt,
  // 0.03, 0.1 and 0.3 took 41, 49 and 53 % of the word errors away; 0.3 cost speech that has
  // nothing to do with the writing 0.6 points, 0.1 none (docs/learned-text.md).
  std::optional<std::filesystem::path> learnedModel;
  float learnedWeight = 0.1f;
  // Scores every senone in every frame rather than those the search needs (-compallsen): more
  // processor time, the same words heard, and scores that compare between searches over the same
  // audio, as alignmentScore needs; each frame's scores are measured against its best of all.
  bool scoreAllSenones = false;
};

// One PocketSphinx decoder over an installed model, fed 16 kHz mono 16-bit samples. Used by one
// thread at a time.
class PocketSphinxDecoder {
 public:
  // Loads the model (0.6 to 1 s for Debian's). Does not guard against model files that make
  // PocketSphinx exit the process: check per-user models first (checkModelLoads).
  static Expected<std::unique_ptr<PocketSphinxDecoder>> load(const InstalledModel& model,
                                                             const DecoderSettings& settings);
  ~PocketSphinxDecoder();
  PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
  PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

  MaybeError startUtterance();
  MaybeError process(std::span<const int16_t> samples);
  // Whether the voice activity detector hears speech at the end of the samples so far.
  bool inSpeech() const;
  // The best hypothesis of the current (or just ended) utterance, words separated by spaces.
  std::string hypothesis() const;
  // The seconds of silence that end the best path so far through the current utterance; none
  // when it ends in a word. A pause too short for the voice activity detector shows here too.
  double silenceEndingBestPath() const;
  // Runs the closing passes and updates the cepstral mean.
  MaybeError endUtterance();

  // The running cepstral mean, to start a later decoder where this one left off.
  std::vector<float> cepstralMean() const;
  // Starts the running mean afresh from `mean`, as a new decoder loaded with it as its initial
  // mean would; a mean of another width is ignored.
  void restartMean(const std::vector<float>& mean);

  // The cepstra of the samples as this decoder's front end computes them, one vector per frame,
  // with the frames its voice activity detector takes for silence left out: what the decoder
  // normalises and decodes. Leaves the decoding untouched.
  Expected<std::vector<std::vector<float>>> speechCepstra(std::span<const int16_t> samples) const;

  // How likely this decoder finds `words` on `samples` decoded as one utterance: the score of
  // the best alignment of exactly these words with the audio (silence allowed before, between
  // and after them, nothing else) plus the language model's score of the words as the search
  // weighs it, in natural log units; higher is likelier. Two texts scored on the same samples
  // compare directly when every senone is scored (scoreAllSenones). The running mean and the
  // search are as they were afterwards. None when the words cannot be aligned (a word the
  // dictionary lacks, or no path through the audio).
  struct Alignment {
    double score = 0;
    int frames = 0;
  };
  std::optional<Alignment> alignmentScore(const std::string& words,
                                          std::span<const int16_t> samples);

  // How the user spells the learned words the decoder hears (heard form, written form).
  const std::vector<std::pair<std::string, std::string>>& learnedSpellings() const {
    return learnedSpellings_;
  }
  // Why the learned model was left out, when there was one: for a note on standard error.
  const std::optional<std::string>& learnedModelNote() const { return learnedModelNote_; }

 private:
  PocketSphinxDecoder(cmd_ln_s* config, ps_decoder_s* decoder);

  cmd_ln_s* config_;
  ps_decoder_s* decoder_;
  // The language model's log tables: freed after the decoder, which holds the model.
  LogMath languageModelLogMath_;
  std::vector<std::pair<std::string, std::string>> learnedSpellings_;
  std::optional<std::string> learnedModelNote_;
};

// PocketSphinx logs to standard error unless told not to; every use of it goes through here
// first.
void silencePocketSphinxLogging();

}  // namespace nelo
