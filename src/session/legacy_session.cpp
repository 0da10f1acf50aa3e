#include "session/legacy_session.h"

#include "base/await_answer.h"
#include "base/bcp47.h"
#include "base/task_runner.h"
#include "session/permission_names.h"

namespace nelo {

// The end of the audio goes to the recogniser on a task of its own (endRecognitionInput), so
// however long it takes to take it in, the wait keeps its bound from "finalizing".
LegacySession::LegacySession(SessionSetup setup)
    : SessionCore(std::move(setup), StopBound::fromFinalizing) {}

void LegacySession::start(std::vector<std::string> contextual) {
  SpeechRecognition& recognition = platform_.speechRecognition();

  reports_.state(DictationState::preparing);

  const int status = awaitAnswer<int>([&recognition](std::function<void(int)> handler) {
    recognition.requestAuthorization(std::move(handler));
  });
  if (status != kSpeechAuthorized) {
    reports_.failed("speech_denied",
                    "speech recognition permission is " + speechPermissionName(status));
    return;
  }

  auto recognizer = recognition.makeRecognizer(requested);
  if (!recognizer || !recognizer->isAvailable()) {
    reports_.failed("locale_unsupported",
                    bcp47(requested) + " is not supported by the speech recognizer");
    return;
  }
  if (!recognizer->supportsOnDeviceRecognition()) {
    reports_.failed("on_device_unavailable",
                    bcp47(requested) + " has no on-device model on this Mac");
    return;
  }

  const auto newRequest = recognition.makeRequest();
  newRequest->setShouldReportPartialResults(true);
  newRequest->setRequiresOnDeviceRecognition(true);
  newRequest->setAddsPunctuation(true);
  newRequest->setContextualStrings(std::move(contextual));
  // A stop or cancel that came before the request exists would never end its audio, and
  // nothing could be heard any more: give up here instead of recognising after the end.
  bool ended;
  {
    MutexLock guard(fieldsLock_);
    ended = stopping;
    if (!ended) request = newRequest;
  }
  if (ended) {
    recognitionEnded();
    return;
  }

  const auto newTask = recognizer->recognitionTask(
      newRequest, [weakSession = weakSelf<LegacySession>()](const RecognitionResult* result,
                                                            const PlatformError* error) {
        if (const auto self = weakSession.lock()) self->resultHandler(result, error);
      });
  {
    MutexLock guard(fieldsLock_);
    task = newTask;
  }
  recognizer.reset();  // the task keeps running without it
  if (recogniserRuns()) {
    endRecognitionInput();  // the stop's wait reports the recogniser's answer
    return;
  }
  startCaptureAndListen(makeTap(), "could not start audio: ");
}

TapMaker LegacySession::makeTap() {
  return [this](const AudioFormat&) -> Expected<std::optional<TapBlock>> {
    if (isStopping()) return std::optional<TapBlock>();
    return std::optional<TapBlock>(
        [weakSession = weakSelf<LegacySession>()](std::shared_ptr<const PcmBuffer> buffer,
                                                  AudioTime /*when*/) {
          if (const auto self = weakSession.lock()) self->tapCallback(buffer);
        });
  };
}

void LegacySession::tapCallback(const std::shared_ptr<const PcmBuffer>& buffer) {
  std::shared_ptr<SpeechAudioBufferRecognitionRequest> activeRequest;
  {
    MutexLock guard(fieldsLock_);
    if (stopping) return;  // what the microphone hears after "stop" is not part of the dictation
    activeRequest = request;
  }
  meter.report(*buffer);
  if (activeRequest) activeRequest->append(buffer);
}

void LegacySession::resultHandler(const RecognitionResult* result, const PlatformError* error) {
  if (result != nullptr) {
    bool afterStop;
    {
      MutexLock guard(fieldsLock_);
      text = result->formattedString;
      afterStop = stopping;
    }
    reports_.partial(result->formattedString);
    // A final result before any stop ends nothing: more speech may follow it. Whether it came
    // before is settled with the text it carries: a stop that lands while its partial is
    // reported still waits for the recogniser's answer to the end of the audio.
    if (result->isFinal && afterStop) recognitionEnded();
  }
  if (error != nullptr && !recognitionEndedIfStopping()) {
    reports_.failed("engine_failed", "recognition failed: " + error->localizedDescription);
  }
}

void LegacySession::endRecognitionInput() {
  std::shared_ptr<SpeechAudioBufferRecognitionRequest> toEnd;
  {
    MutexLock guard(fieldsLock_);
    toEnd = request;
  }
  // On a task of its own: the recogniser may take long to take the end in (a model still
  // loading), and a stop waiting on it must keep its bound.
  startTask([toEnd] { toEnd->endAudio(); });
}

std::string LegacySession::transcript() {
  MutexLock guard(fieldsLock_);
  return text;
}

void LegacySession::abandonRecognition() {
  std::shared_ptr<SpeechRecognitionTask> activeTask;
  {
    MutexLock guard(fieldsLock_);
    activeTask = task;
  }
  if (activeTask) activeTask->cancel();
}

}  // namespace nelo
