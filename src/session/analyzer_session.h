#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/event_writer.h"
#include "platform/audio_converter.h"
#include "platform/audio_engine.h"
#include "audio/level_meter.h"
#include "platform/platform.h"
#include "platform/analyzer_input_stream.h"
#include "session/capture_start.h"
#include "session/dictation_session.h"
#include "platform/speech_transcription.h"
#include "base/wait_for.h"

namespace nelo {

// A dictation on the analyzer/transcriber interface: checks the language, installs its model
// (with progress) when needed, feeds converted audio to the analyzer through an unbounded stream
// and turns the transcriber's results into "partial" events.
class AnalyzerSession : public DictationSession,
                        public std::enable_shared_from_this<AnalyzerSession> {
 public:
  static std::shared_ptr<AnalyzerSession> make(Platform& platform, Locale locale,
                                               std::optional<std::string> deviceUID);

  void start(std::vector<std::string> contextual) override;
  void stop() override;
  void cancel() override;

 private:
  // Lets cancel() end the results task's iteration.
  struct ResultsTask {
    std::shared_ptr<TranscriptionResults> results;
    void cancel() const { results->cancel(); }
  };

  AnalyzerSession(Platform& platform, Locale locale, std::optional<std::string> deviceUID);

  Expected<Capture> startEngine(const AudioFormat& target);
  bool isStopping();
  void markResultsEnded();
  void tapBlock(const PcmBuffer& buffer, const std::shared_ptr<const PcmBuffer>& shared,
                double rateRatio, const AudioFormat& target);
  static void resultsTaskBody(std::weak_ptr<AnalyzerSession> weakSession,
                              std::shared_ptr<TranscriptionResults> results);
  void handle(const TranscriptionResult& result);
  void stopAudio();
  std::string transcript();

  Platform& platform_;

  const Locale requested;
  const std::unique_ptr<AudioEngine> engine;
  LevelMeter meter;  // used by the capture thread only
  // "partial" and "finalizing": results and stop go on while a slow host reads them.
  EventWriter eventWriter;

  // Guards the fields below, which the command tasks, the capture thread and the results task
  // share. Held only to read or write them: never across a platform call, a wait or emit.
  std::mutex fieldsLock;
  std::shared_ptr<SpeechTranscriber> transcriber;
  std::shared_ptr<SpeechAnalyzer> analyzer;
  std::shared_ptr<AnalyzerInputStream> input;
  std::shared_ptr<AudioConverter> converter;
  std::shared_ptr<ResultsTask> resultsTask;
  std::string finalized;  // every final text so far, joined as delivered
  std::string volatile_;  // the latest non-final text
  bool stopping = false;
  // Which of start and stop finalizes: the analyzer may only be finalized once it has started,
  // so whichever of the two comes second does it.
  bool analyzerStarted = false;
  bool finalizeWanted = false;
  // The results have ended (or failed while stopping), or never will begin: a wait stored after
  // that must not sit out its time limit.
  bool resultsEnded = false;
  Completion onResultsEnded;

  const std::optional<std::string> deviceUID;
};

}  // namespace nelo
