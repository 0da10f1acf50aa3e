#include "session/session_core.h"

#include <algorithm>

namespace nelo {

SessionCore::SessionCore(SessionSetup setup, StopBound bound)
    : platform_(setup.platform),
      requested(std::move(setup.locale)),
      engine(platform_.makeAudioEngine()),
      reports_(setup.outlet),
      meter(platform_.wallClock(), reports_),
      deviceUID(std::move(setup.deviceUID)),
      settings_(setup.settings),
      bound_(bound) {}

void SessionCore::stop() {
  {
    MutexLock guard(fieldsLock_);
    stopping = true;
  }
  reports_.state(DictationState::finalizing);
  const auto finalizing = std::chrono::steady_clock::now();
  endCapture();

  // A recogniser that start has not got running yet is told by start, once it runs.
  bool endHere;
  {
    MutexLock guard(fieldsLock_);
    inputEndWanted_ = true;
    endHere = recogniserRunning_;
  }
  if (endHere) endRecognitionInput();

  const auto from =
      bound_ == StopBound::fromFinalizing ? finalizing : std::chrono::steady_clock::now();
  waitForRecognitionEnd(
      from + std::chrono::duration_cast<std::chrono::steady_clock::duration>(settings_.stopWait));
  // A cancel that came while this stop waited ends the results itself, and so wakes the wait: the
  // user asked to throw the dictation away, and the cancel's own "cancelled" is the answer.
  {
    MutexLock guard(fieldsLock_);
    if (cancelling_) return;
  }
  reports_.final(transcript());
}

void SessionCore::cancel() {
  {
    MutexLock guard(fieldsLock_);
    stopping = true;
    cancelling_ = true;
  }
  endCapture();
  abandonRecognition();
  reports_.cancelled();
}

void SessionCore::endCapture() {
  engine->inputNode().removeTap(0);
  engine->stop();
  captureEnded();
}

bool SessionCore::recogniserRuns() {
  MutexLock guard(fieldsLock_);
  recogniserRunning_ = true;
  return inputEndWanted_;
}

void SessionCore::startCaptureAndListen(const TapMaker& makeTap, const std::string& errorPrefix) {
  const auto capture = startCapture(platform_.audioHardware(), *engine, deviceUID, makeTap,
                                    [this] { return isStopping(); });
  if (!capture.ok()) {
    if (isStopping()) return;  // capture is moot once the dictation ends
    reports_.failed("engine_failed", errorPrefix + capture.error().localizedDescription);
    return;
  }
  if (capture.value() == Capture::skipped) return;
  reports_.state(DictationState::listening);
}

bool SessionCore::isStopping() {
  MutexLock guard(fieldsLock_);
  return stopping;
}

void SessionCore::recognitionEnded() {
  Completion callback;
  {
    MutexLock guard(fieldsLock_);
    recognitionEnded_ = true;
    callback = onRecognitionEnded_;
  }
  if (callback) callback();
}

bool SessionCore::recognitionEndedIfStopping() {
  Completion callback;
  bool wasStopping;
  {
    MutexLock guard(fieldsLock_);
    wasStopping = stopping;
    if (wasStopping) {
      recognitionEnded_ = true;
      callback = onRecognitionEnded_;
    }
  }
  if (callback) callback();
  return wasStopping;
}

void SessionCore::waitForRecognitionEnd(std::chrono::steady_clock::time_point deadline) {
  const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
  waitFor(std::max(left.count(), 0.0), [weakSession = weak_from_this()](const Completion& done) {
    const auto self = weakSession.lock();
    if (!self) return;
    bool ended;
    {
      MutexLock guard(self->fieldsLock_);
      ended = self->recognitionEnded_;
      if (!ended) self->onRecognitionEnded_ = done;
    }
    // The recogniser may well have answered before the wait began: the transcript is complete.
    if (ended) done();
  });
}

}  // namespace nelo
