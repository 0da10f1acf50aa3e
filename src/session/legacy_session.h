#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/speech_recognition.h"
#include "session/session_core.h"

namespace nelo {

// A dictation on the older recogniser interface, on the device only: authorisation, a
// recogniser for the language, captured buffers appended to a request, and each result's whole
// transcript as a partial one.
class LegacySession : public SessionCore {
 public:
  static std::shared_ptr<LegacySession> make(SessionSetup setup) {
    return SessionCore::make<LegacySession>(std::move(setup));
  }

  void start(std::vector<std::string> contextual) override;

 private:
  friend class SessionCore;
  explicit LegacySession(SessionSetup setup);

  TapMaker makeTap();
  void tapCallback(const std::shared_ptr<const PcmBuffer>& buffer);
  void resultHandler(const RecognitionResult* result, const PlatformError* error);

  // SessionCore's steps: endAudio, the transcript, cancel.
  void endRecognitionInput() override;
  std::string transcript() override;
  void abandonRecognition() override;

  // Shared with the capture thread and the result thread; guarded by SessionCore's lock.
  std::shared_ptr<SpeechAudioBufferRecognitionRequest> request GUARDED_BY(fieldsLock_);
  std::shared_ptr<SpeechRecognitionTask> task GUARDED_BY(fieldsLock_);
  std::string text GUARDED_BY(fieldsLock_);  // the latest whole transcript
};

}  // namespace nelo
