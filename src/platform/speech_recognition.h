#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/expected.h"
#include "base/locale.h"
#include "platform/pcm_buffer.h"

namespace nelo {

// The older speech interface: an authorised recogniser per language, fed through a buffer
// request. Every call may come from any thread.

enum SpeechRecognizerAuthorizationStatus : int {
  kSpeechNotDetermined = 0,
  kSpeechDenied = 1,
  kSpeechRestricted = 2,
  kSpeechAuthorized = 3,
};

// A request that takes captured buffers until endAudio(). Stop may call endAudio() before start
// has made the task; the task made afterwards still recognises what was appended.
class SpeechAudioBufferRecognitionRequest {
 public:
  virtual ~SpeechAudioBufferRecognitionRequest() = default;
  virtual void setShouldReportPartialResults(bool value) = 0;
  virtual void setRequiresOnDeviceRecognition(bool value) = 0;
  virtual void setAddsPunctuation(bool value) = 0;
  virtual void setContextualStrings(std::vector<std::string> strings) = 0;
  // Called on the capture thread with each buffer, in the capture format; ignored after
  // endAudio().
  virtual void append(std::shared_ptr<const PcmBuffer> buffer) = 0;
  // Ends the audio and returns at once, without waiting for the recognition (however long its
  // model takes to load): the task's final result comes later on the platform's thread. Only
  // the first call counts.
  virtual void endAudio() = 0;
};

struct RecognitionResult {
  std::string formattedString;  // the whole transcript so far
  bool isFinal = false;
};

// Called on a platform thread, never on the caller's; one call may carry a result, an error, or
// both (null if absent). Once the audio has ended a task delivers one final result (isFinal), or
// an error, and then nothing more (unless the simulator's scenario scripts more).
using RecognitionResultHandler =
    std::function<void(const RecognitionResult* result, const PlatformError* error)>;

class SpeechRecognitionTask {
 public:
  virtual ~SpeechRecognitionTask() = default;
  // Abandons the recognition: once it returns, no result reaches the handler except one in
  // delivery at that moment, and an endAudio() after it brings no final result (the simulator
  // still plays what its scenario anchors on the cancel). Later calls change nothing.
  virtual void cancel() = 0;
};

class SpeechRecognizer {
 public:
  virtual ~SpeechRecognizer() = default;
  virtual bool isAvailable() = 0;
  virtual bool supportsOnDeviceRecognition() = 0;
  virtual std::shared_ptr<SpeechRecognitionTask> recognitionTask(
      std::shared_ptr<SpeechAudioBufferRecognitionRequest> request,
      RecognitionResultHandler handler) = 0;
};

// The service's static operations.
class SpeechRecognition {
 public:
  virtual ~SpeechRecognition() = default;
  // Calls handler once, on any thread, with a raw SpeechRecognizerAuthorizationStatus.
  virtual void requestAuthorization(std::function<void(int status)> handler) = 0;
  virtual int authorizationStatus() = 0;
  // A set: its order is not defined.
  virtual std::vector<Locale> supportedLocales() = 0;
  // A recogniser for the language, or null.
  virtual std::shared_ptr<SpeechRecognizer> makeRecognizer(const Locale& locale) = 0;
  virtual std::shared_ptr<SpeechAudioBufferRecognitionRequest> makeRequest() = 0;
};

}  // namespace nelo
