#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "platform/linux/pocketsphinx/dictation_keeper.h"
#include "platform/linux/pocketsphinx/model_catalogue.h"
#include "platform/linux/pocketsphinx/pocketsphinx_decoder.h"
#include "platform/linux/pocketsphinx/pocketsphinx_model_check.h"
#include "platform/linux/pocketsphinx/pocketsphinx_results.h"
#include "platform/linux/pocketsphinx/profile_trial.h"
#include "platform/speech_transcription.h"

namespace nelo {

struct AnalyzerSettings {
  DecoderSettings decoder;
  bool volatileResults = true;
  // Results as text a user can paste (capitals, punctuation, digits, the phrases' spellings)
  // rather than the decoder's bare words.
  bool formatText = false;
  // Where the cepstral mean is kept from one dictation to the next; none keeps nothing.
  std::optional<std::filesystem::path> meanCache;
  // Where the user's dictations are kept to adapt the model to their voice, a folder per
  // language that exists only while they want it (DictationKeeper); none keeps nothing.
  std::optional<std::filesystem::path> keptDictations;
  // The program that tries per-user models in a process of its own.
  std::filesystem::path modelChecker = installedModelChecker();
  // Whether the model the user's writing taught, in its place among the per-user models
  // (storage/learned_model.h), joins the general one; a damaged or foreign one is left out with
  // a note on standard error.
  bool learnedModel = false;
  // Where a new speaker profile waits for its first dictation to be judged by the general model
  // (ProfileTrial); none judges nothing.
  std::optional<std::filesystem::path> profileTrials;
};

// Decodes the input stream with PocketSphinx on a thread of its own. The model is loaded on that
// thread too, while the audio waits in the stream, so starting is immediate and nothing is lost.
// The analysis is over, and the result sequence ends, once the input stream is finished and
// decoded (finalize finishes it), or at cancel; a start after that is a no-op.
class PocketSphinxAnalyzer : public SpeechAnalyzer {
 public:
  // A null model makes the result sequence fail as soon as analysis starts.
  PocketSphinxAnalyzer(std::optional<InstalledModel> model, std::shared_ptr<ResultQueue> results,
                       AnalyzerSettings settings);
  // Abandons the analysis and waits for the decoding thread.
  ~PocketSphinxAnalyzer() override;

  MaybeError setContext(const AnalysisContext& context) override;
  MaybeError start(std::shared_ptr<AnalyzerInputStream> inputSequence) override;
  MaybeError finalizeAndFinishThroughEndOfInput() override;
  void cancelAndFinishNow() override;

 private:
  void decode(std::shared_ptr<AnalyzerInputStream> input);
  // The model to dictate with: a per-user one that fails its checks (verifyPerUserModel) gives
  // way to the general model of its language, with one line on standard error; without a
  // general model, the dictation fails.
  Expected<InstalledModel> usableModel() const;
  Expected<std::unique_ptr<PocketSphinxDecoder>> loadDecoder(const InstalledModel& model);
  MaybeError decodeAll(AnalyzerInputStream& input, PocketSphinxDecoder& decoder,
                       const std::string& tag, DictationKeeper* keeper, ProfileTrial* trial);
  // Ends the result sequence with `last` and wakes a waiting finalize.
  void finishWith(TranscriptionStep last);
  bool isCancelled();

  const std::optional<InstalledModel> model_;
  const std::shared_ptr<ResultQueue> results_;
  const AnalyzerSettings settings_;

  Mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<AnalyzerInputStream> input_ GUARDED_BY(mutex_);
  std::vector<std::string> phrases_ GUARDED_BY(mutex_);
  bool phrasesTaken_ GUARDED_BY(mutex_) = false;  // the decoder has been built with phrases_
  bool started_ GUARDED_BY(mutex_) = false;
  bool finalized_ GUARDED_BY(mutex_) = false;  // finalize came; a start after it reads nothing
  // Every queued buffer has been decoded, or decoding failed.
  bool inputDone_ GUARDED_BY(mutex_) = false;
  MaybeError decodeError_ GUARDED_BY(mutex_);
  bool cancelled_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

}  // namespace nelo
