#include "session/legacy_session.h"

#include "app/event_channel.h"
#include "audio/input_devices.h"
#include "session/await_answer.h"
#include "session/bcp47.h"
#include "session/permission_names.h"

namespace nelo {

namespace {
constexpr uint32_t kTapBufferSize = 4096;
constexpr double kStopWaitSeconds = 5.0;
}  // namespace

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
  {
    std::lock_guard guard(fieldsLock);
    request = newRequest;
  }

  const auto newTask = recognizer->recognitionTask(
      newRequest,
      [weakSelf = weak_from_this()](const RecognitionResult* result, const PlatformError* error) {
        if (const auto self = weakSelf.lock()) self->resultHandler(result, error);
      });
  {
    std::lock_guard guard(fieldsLock);
    task = newTask;
  }
  recognizer.reset();  // the task keeps running without it

  selectInputDevice(platform_.audioHardware(), *engine, deviceUID);
  AudioInputNode& node = engine->inputNode();
  const AudioFormat format = node.outputFormat(0);
  node.installTap(
      0, kTapBufferSize, format,
      [weakSelf = weak_from_this()](std::shared_ptr<const PcmBuffer> buffer, AudioTime /*when*/) {
        if (const auto self = weakSelf.lock()) self->tapCallback(buffer);
      });

  engine->prepare();
  if (const auto error = engine->start()) {
    fail("engine_failed", "could not start audio: " + error->localizedDescription);
  }
  emit(stateEvent("listening"));
}

void LegacySession::tapCallback(const std::shared_ptr<const PcmBuffer>& buffer) {
  meter.report(*buffer);
  std::shared_ptr<SpeechAudioBufferRecognitionRequest> activeRequest;
  {
    std::lock_guard guard(fieldsLock);
    activeRequest = request;
  }
  if (activeRequest) activeRequest->append(buffer);
}

void LegacySession::resultHandler(const RecognitionResult* result, const PlatformError* error) {
  if (result != nullptr) {
    {
      std::lock_guard guard(fieldsLock);
      text = result->formattedString;
    }
    eventWriter.post({{"type", "partial"}, {"text", result->formattedString}});
    if (result->isFinal) callOnFinal();
  }
  if (error != nullptr) {
    bool isStopping;
    {
      std::lock_guard guard(fieldsLock);
      isStopping = stopping;
    }
    if (!isStopping) {
      eventWriter.flush();
      fail("engine_failed", "recognition failed: " + error->localizedDescription);
    }
    callOnFinal();
  }
}

void LegacySession::callOnFinal() {
  Completion callback;
  {
    std::lock_guard guard(fieldsLock);
    callback = onFinal;
  }
  if (callback) callback();
}

void LegacySession::stop() {
  {
    std::lock_guard guard(fieldsLock);
    stopping = true;
  }
  eventWriter.post(stateEvent("finalizing"));
  engine->inputNode().removeTap(0);
  engine->stop();

  std::shared_ptr<SpeechAudioBufferRecognitionRequest> activeRequest;
  {
    std::lock_guard guard(fieldsLock);
    activeRequest = request;
  }
  if (activeRequest) activeRequest->endAudio();

  waitFor(kStopWaitSeconds, [weakSelf = weak_from_this()](Completion done) {
    if (const auto self = weakSelf.lock()) {
      std::lock_guard guard(self->fieldsLock);
      self->onFinal = std::move(done);
    }
  });
  std::string finalText;
  {
    std::lock_guard guard(fieldsLock);
    finalText = text;
  }
  // The partials a slow host has still to read come first; the transcript is complete already.
  eventWriter.flush();
  emitAndExit({{"type", "final"}, {"text", finalText}}, 0);
}

void LegacySession::cancel() {
  {
    std::lock_guard guard(fieldsLock);
    stopping = true;
  }
  engine->inputNode().removeTap(0);
  engine->stop();

  std::shared_ptr<SpeechRecognitionTask> activeTask;
  {
    std::lock_guard guard(fieldsLock);
    activeTask = task;
  }
  if (activeTask) activeTask->cancel();
  emitAndExit(stateEvent("cancelled"), 0);
}

}  // namespace nelo
