#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/level_meter.h"
#include "base/mutex.h"
#include "base/wait_for.h"
#include "platform/analyzer_input_stream.h"
#include "platform/audio_converter.h"
#include "platform/audio_engine.h"
#include "platform/platform.h"
#include "platform/speech_transcription.h"
#include "protocol/event_writer.h"
#include "session/capture_start.h"
#include "session/dictation_session.h"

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
  bool isStopping() EXCLUDES(fieldsLock_);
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
  EventWriter eventWriter_;

  // Guards the fields below, which the command tasks, the capture thread and the results task
  // share. Held only to read or write them: never across a platform call, a wait or emit.
  Mutex fieldsLock_;
  std::shared_ptr<SpeechTranscriber> transcriber GUARDED_BY(fieldsLock_);
  std::shared_ptr<SpeechAnalyzer> analyzer GUARDED_BY(fieldsLock_);
  std::shared_ptr<AnalyzerInputStream> input GUARDED_BY(fieldsLock_);
  std::shared_ptr<AudioConverter> converter GUARDED_BY(fieldsLock_);
  std::shared_ptr<ResultsTask> resultsTask GUARDED_BY(fieldsLock_);
  std::string finalized GUARDED_BY(fieldsLock_);  // every final text so far, joined as delivered
  std::string volatile_ GUARDED_BY(fieldsLock_);  // the latest non-final text
  bool stopping GUARDED_BY(fieldsLock_) = false;
  // Which of start and stop finalizes: the analyzer may only be finalized once it has started,
  // so whichever of the two comes second does it.
  bool analyzerStarted_ GUARDED_BY(fieldsLock_) = false;
  bool finalizeWanted_ GUARDED_BY(fieldsLock_) = false;
  // The results have ended (or failed while stopping), or never will begin: a wait stored after
  // that must not sit out its time limit.
  bool resultsEnded_ GUARDED_BY(fieldsLock_) = false;
  Completion onResultsEnded GUARDED_BY(fieldsLock_);

  const std::optional<std::string> deviceUID;
};

}  // namespace nelo
