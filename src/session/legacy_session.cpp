#include "session/legacy_session.h"

#include <algorithm>
#include <chrono>

#include "base/await_answer.h"
#include "base/bcp47.h"
#include "base/task_runner.h"
#include "protocol/event_channel.h"
#include "session/capture_start.h"
#include "session/permission_names.h"
#include "session/session_limits.h"

namespace nelo {

std::shared_ptr<LegacySession> LegacySession::make(Platform& platform, Locale locale,
                                                   std::optional<std::string> deviceUID) {
  return std::shared_ptr<LegacySession>(
      new LegacySession(platform, std::move(locale), std::move(deviceUID)));
}

LegacySession::LegacySession(Platform& platform, Locale locale, std::optional<std::string> uid)
    : platform_(platform),
      requested(std::move(locale)),
      engine(platform.makeAudioEngine()),
      meter(platform.wallClock()),
      deviceUID(std::move(uid)) {}

void LegacySession::start(std::vector<std::string> contextual) {
  SpeechRecognition& recognition = platform_.speechRecognition();

  emit(stateEvent("preparing"));

  const int status = awaitAnswer<int>([&recognition](std::function<void(int)> handler) {
    recognition.requestAuthorization(std::move(handler));
  });
  if (status != kSpeechAuthorized) {
    fail("speech_denied", "speech recognition permission is " + speechPermissionName(status));
  }

  auto recognizer = recognition.makeRecognizer(requested);
  if (!recognizer || !recognizer->isAvailable()) {
    fail("locale_unsupported", bcp47(requested) + " is not supported by the speech recognizer");
  }
  if (!recognizer->supportsOnDeviceRecognition()) {
    fail("on_device_unavailable", bcp47(requested) + " has no on-device model on this Mac");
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
    (void)endRecognition(/*onlyWhileStopping=*/false);
    return;
  }

  const auto newTask = recognizer->recognitionTask(
      newRequest,
      [weakSelf = weak_from_this()](const RecognitionResult* result, const PlatformError* error) {
        if (const auto self = weakSelf.lock()) self->resultHandler(result, error);
      });
  bool endHere;
  {
    MutexLock guard(fieldsLock_);
    task = newTask;
    endHere = endAudioWanted_;
  }
  recognizer.reset();  // the task keeps running without it
  if (endHere) {
    newRequest->endAudio();  // the stop's wait reports the recogniser's answer
    return;
  }

  const auto capture = startCapture();
  if (!capture.ok()) {
    if (isStopping()) return;  // capture is moot once the dictation ends
    fail("engine_failed", "could not start audio: " + capture.error().localizedDescription);
  }
  if (capture.value() == Capture::skipped) return;
  emit(stateEvent("listening"));
}

Expected<Capture> LegacySession::startCapture() {
  return nelo::startCapture(
      platform_.audioHardware(), *engine, deviceUID,
      [this](const AudioFormat&) -> Expected<std::optional<TapBlock>> {
        if (isStopping()) return std::optional<TapBlock>();
        return std::optional<TapBlock>(
            [weakSelf = weak_from_this()](std::shared_ptr<const PcmBuffer> buffer,
                                          AudioTime /*when*/) {
              if (const auto self = weakSelf.lock()) self->tapCallback(buffer);
            });
      },
      [this] { return isStopping(); });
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
    eventWriter_.post({{"type", "partial"}, {"text", result->formattedString}});
    // A final result before any stop ends nothing: more speech may follow it. Whether it came
    // before is settled with the text it carries: a stop that lands while its partial is written
    // still waits for the recogniser's answer to the end of the audio.
    if (result->isFinal && afterStop) (void)endRecognition(/*onlyWhileStopping=*/false);
  }
  if (error != nullptr) {
    if (!endRecognition(/*onlyWhileStopping=*/true)) {
      eventWriter_.flush();
      fail("engine_failed", "recognition failed: " + error->localizedDescription);
    }
  }
}

bool LegacySession::endRecognition(bool onlyWhileStopping) {
  Completion callback;
  bool isStopping;
  {
    MutexLock guard(fieldsLock_);
    isStopping = stopping;
    if (isStopping || !onlyWhileStopping) {
      recognitionEnded_ = true;
      callback = onFinal;
    }
  }
  if (callback) callback();
  return isStopping;
}

bool LegacySession::isStopping() {
  MutexLock guard(fieldsLock_);
  return stopping;
}

void LegacySession::stop() {
  {
    MutexLock guard(fieldsLock_);
    stopping = true;
  }
  eventWriter_.post(stateEvent("finalizing"));
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  engine->inputNode().removeTap(0);
  engine->stop();

  // A request whose task start has not created yet has its audio ended by start, once it has.
  std::shared_ptr<SpeechAudioBufferRecognitionRequest> toEnd;
  {
    MutexLock guard(fieldsLock_);
    endAudioWanted_ = true;
    if (task) toEnd = request;
  }
  // On a task of its own: however long the recogniser takes to take the end in (a model still
  // loading), the wait below keeps its bound from "finalizing".
  if (toEnd) startTask([toEnd] { toEnd->endAudio(); });

  const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
  waitFor(std::max(left.count(), 0.0), [weakSelf = weak_from_this()](const Completion& done) {
    const auto self = weakSelf.lock();
    if (!self) return;
    bool ended;
    {
      MutexLock guard(self->fieldsLock_);
      ended = self->recognitionEnded_;
      if (!ended) self->onFinal = done;
    }
    // The recogniser may well have answered before the wait began: the transcript is complete.
    if (ended) done();
  });
  std::string finalText;
  {
    MutexLock guard(fieldsLock_);
    finalText = text;
  }
  // The partials a slow host has still to read come first; the transcript is complete already.
  eventWriter_.flush();
  emitAndExit({{"type", "final"}, {"text", finalText}}, 0);
}

void LegacySession::cancel() {
  {
    MutexLock guard(fieldsLock_);
    stopping = true;
  }
  engine->inputNode().removeTap(0);
  engine->stop();

  std::shared_ptr<SpeechRecognitionTask> activeTask;
  {
    MutexLock guard(fieldsLock_);
    activeTask = task;
  }
  if (activeTask) activeTask->cancel();
  emitAndExit(stateEvent("cancelled"), 0);
}

}  // namespace nelo
