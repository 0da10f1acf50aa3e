#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/model_catalogue.h"
#include "platform/linux/pocketsphinx_decoder.h"
#include "platform/linux/pocketsphinx_results.h"
#include "session/speech_transcription.h"

namespace nelo {

struct AnalyzerSettings {
  DecoderSettings decoder;
  bool volatileResults = true;
  // Results as text a user can paste (capitals, punctuation, digits, the phrases' spellings)
  // rather than the decoder's bare words.
  bool formatText = false;
  // Where the cepstral mean is kept from one dictation to the next; none keeps nothing.
  std::optional<std::filesystem::path> meanCache;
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
  Expected<std::unique_ptr<PocketSphinxDecoder>> loadDecoder();
  MaybeError decodeAll(AnalyzerInputStream& input, PocketSphinxDecoder& decoder);
  // Ends the result sequence with `last` and wakes a waiting finalize.
  void finishWith(TranscriptionStep last);
  bool isCancelled();

  const std::optional<InstalledModel> model_;
  const std::shared_ptr<ResultQueue> results_;
  const AnalyzerSettings settings_;

  std::mutex mutex_;  // guards the fields below
  std::condition_variable changed_;
  std::shared_ptr<AnalyzerInputStream> input_;
  std::vector<std::string> phrases_;
  bool phrasesTaken_ = false;  // the decoder has been built with phrases_
  bool started_ = false;
  bool finalized_ = false;  // finalize came; a start after it reads nothing
  bool inputDone_ = false;  // every queued buffer has been decoded, or decoding failed
  MaybeError decodeError_;
  bool cancelled_ = false;
  std::thread thread_;
};

}  // namespace nelo
