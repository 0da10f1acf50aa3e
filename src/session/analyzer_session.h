#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/analyzer_input_stream.h"
#include "platform/audio_converter.h"
#include "platform/speech_transcription.h"
#include "session/session_core.h"

namespace nelo {

// A dictation on the analyzer/transcriber interface: checks the language, installs its model
// (with progress) when needed, feeds converted audio to the analyzer through an unbounded stream
// and turns the transcriber's results into partial transcripts.
class AnalyzerSession : public SessionCore {
 public:
  static std::shared_ptr<AnalyzerSession> make(SessionSetup setup) {
    return SessionCore::make<AnalyzerSession>(std::move(setup));
  }

  void start(std::vector<std::string> contextual) override;

 private:
  // Lets cancel() end the results task's iteration.
  struct ResultsTask {
    std::shared_ptr<TranscriptionResults> results;
    void cancel() const { results->cancel(); }
  };

  friend class SessionCore;
  explicit AnalyzerSession(SessionSetup setup);

  // Installs the transcriber's model unless it is there, reporting the download's progress;
  // false when that failed (and has been reported).
  bool installModel(SpeechTranscription& speech, const TranscriberModules& modules);
  TapMaker makeTap(const AudioFormat& target);
  void tapBlock(const PcmBuffer& buffer, const std::shared_ptr<const PcmBuffer>& shared,
                double rateRatio, const AudioFormat& target);
  static void resultsTaskBody(std::weak_ptr<AnalyzerSession> weakSession,
                              std::shared_ptr<TranscriptionResults> results);
  void handle(const TranscriptionResult& result);

  // SessionCore's steps: the stream's end (stopAudio), finalize, the transcript, cancel.
  void captureEnded() override;
  void endRecognitionInput() override;
  std::string transcript() override;
  void abandonRecognition() override;

  // Shared with the capture thread and the results task; guarded by SessionCore's lock.
  std::shared_ptr<SpeechTranscriber> transcriber GUARDED_BY(fieldsLock_);
  std::shared_ptr<SpeechAnalyzer> analyzer GUARDED_BY(fieldsLock_);
  std::shared_ptr<AnalyzerInputStream> input GUARDED_BY(fieldsLock_);
  std::shared_ptr<AudioConverter> converter GUARDED_BY(fieldsLock_);
  std::shared_ptr<ResultsTask> resultsTask GUARDED_BY(fieldsLock_);
  std::string finalized GUARDED_BY(fieldsLock_);  // every final text so far, joined as delivered
  std::string volatile_ GUARDED_BY(fieldsLock_);  // the latest non-final text
};

}  // namespace nelo
