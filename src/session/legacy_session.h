#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/level_meter.h"
#include "base/mutex.h"
#include "base/wait_for.h"
#include "platform/audio_engine.h"
#include "platform/platform.h"
#include "platform/speech_recognition.h"
#include "protocol/event_writer.h"
#include "session/capture_start.h"
#include "session/dictation_session.h"

namespace nelo {

// A dictation on the older recogniser interface, on the device only: authorisation, a
// recogniser for the language, captured buffers appended to a request, and each result's whole
// transcript as a "partial" event.
class LegacySession : public DictationSession, public std::enable_shared_from_this<LegacySession> {
 public:
  static std::shared_ptr<LegacySession> make(Platform& platform, Locale locale,
                                             std::optional<std::string> deviceUID);

  void start(std::vector<std::string> contextual) override;
  void stop() override;
  void cancel() override;

 private:
  LegacySession(Platform& platform, Locale locale, std::optional<std::string> deviceUID);

  Expected<Capture> startCapture();
  void tapCallback(const std::shared_ptr<const PcmBuffer>& buffer);
  void resultHandler(const RecognitionResult* result, const PlatformError* error);
  bool isStopping() EXCLUDES(fieldsLock_);
  // Ends a waiting stop, and one that has yet to wait, when `onlyWhileStopping` is false or the
  // dictation is stopping; returns whether it is stopping.
  bool endRecognition(bool onlyWhileStopping);

  Platform& platform_;

  const Locale requested;
  const std::unique_ptr<AudioEngine> engine;
  LevelMeter meter;  // used by the capture thread only
  // "partial" and "finalizing": results and stop go on while a slow host reads them.
  EventWriter eventWriter_;

  // Guards the fields below, which the command tasks, the capture thread and the result thread
  // share. Held only to read or write them: never across a platform call, a wait or emit.
  Mutex fieldsLock_;
  std::shared_ptr<SpeechAudioBufferRecognitionRequest> request GUARDED_BY(fieldsLock_);
  std::shared_ptr<SpeechRecognitionTask> task GUARDED_BY(fieldsLock_);
  std::string text GUARDED_BY(fieldsLock_);  // the latest whole transcript
  bool stopping GUARDED_BY(fieldsLock_) = false;
  // Which of start and stop ends the audio: only a request that a task has taken over can end
  // it, so whichever of the two comes second does it.
  bool endAudioWanted_ GUARDED_BY(fieldsLock_) = false;
  // The recogniser answered (a final result or an error) while stopping, or start gave up: a
  // wait stored after that must not sit out its time limit.
  bool recognitionEnded_ GUARDED_BY(fieldsLock_) = false;
  Completion onFinal GUARDED_BY(fieldsLock_);

  const std::optional<std::string> deviceUID;
};

}  // namespace nelo
