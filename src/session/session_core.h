#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "audio/level_meter.h"
#include "base/locale.h"
#include "base/mutex.h"
#include "base/wait_for.h"
#include "outlet/dictation_outlet.h"
#include "platform/audio_engine.h"
#include "platform/platform.h"
#include "session/capture_start.h"
#include "session/dictation_session.h"
#include "session/session_limits.h"
#include "session/session_reports.h"

namespace nelo {

struct SessionSettings {
  // How long a stop waits for the recogniser's last answer before it reports the transcript.
  std::chrono::duration<double> stopWait = kStopWait;
};

// What a session is made with: the platform it runs on, the outlet it reports to (both outlive
// it), the language asked for and the input device (none: the system's default).
struct SessionSetup {
  Platform& platform;
  DictationOutlet& outlet;
  Locale locale;
  std::optional<std::string> deviceUID;
  SessionSettings settings = {};
};

// What both sessions share: the requested language and device, their own engine, the level
// meter, the reports to the host, and how a dictation ends. stop() and cancel() take the same
// steps on both back ends around a few of each back end's own (the hooks below); start() is each
// back end's own, built from the steps offered here.
//
// Start and stop are not ordered against each other: a stop may come while start is at any step,
// before it or after it. Two rules make every order end cleanly: once `stopping` is set, start
// hands nothing more to the recogniser and starts no capture (it looks again after every step
// that a stop could overtake), and the end of the audio goes to the recogniser from whichever of
// start and stop comes second, since a recogniser can only be told so once it runs.
class SessionCore : public DictationSession, public std::enable_shared_from_this<SessionCore> {
 public:
  void stop() final;
  void cancel() final;

 protected:
  // Where the stop's time limit counts from: from "finalizing", or from when the recogniser has
  // taken in the end of the audio.
  enum class StopBound { fromFinalizing, fromEndOfInput };

  SessionCore(SessionSetup setup, StopBound bound);

  // A session of the back end `Session`, owned as the callbacks it hands out need.
  template <class Session>
  static std::shared_ptr<Session> make(SessionSetup setup) {
    return std::shared_ptr<Session>(new Session(std::move(setup)));
  }

  // The back end's steps of stop and cancel, called without fieldsLock_ held.
  //
  // Capture has ended (the tap is gone, the engine stopped): no more audio will come.
  virtual void captureEnded() {}
  // Tells the running recogniser that the audio has ended: called once, by stop or by start,
  // whichever comes second. The recogniser answers through recognitionEnded().
  virtual void endRecognitionInput() = 0;
  // The whole transcript, as "final" reports it.
  virtual std::string transcript() = 0;
  // Abandons recognition at once (cancel), awaiting no answer.
  virtual void abandonRecognition() = 0;

  // For start, once its recogniser runs: true when a stop came first and the caller is now to
  // end the audio itself (endRecognitionInput()).
  bool recogniserRuns() EXCLUDES(fieldsLock_);
  // Starts capture with the tap `makeTap` makes and reports "listening", unless the dictation
  // ends first; a failure to start is reported with `errorPrefix` before its description.
  void startCaptureAndListen(const TapMaker& makeTap, const std::string& errorPrefix);
  bool isStopping() EXCLUDES(fieldsLock_);
  // The recogniser has answered for good (its results ended, or it gave up), or never will: a
  // stop waiting for it goes on, and so does one that has yet to wait.
  void recognitionEnded() EXCLUDES(fieldsLock_);
  // The same, only while stopping: an answer before any stop ends nothing. Whether it was
  // stopping.
  bool recognitionEndedIfStopping() EXCLUDES(fieldsLock_);

  // The session's weak self as its own type, for the callbacks it hands out.
  template <class Session>
  std::weak_ptr<Session> weakSelf() {
    return std::static_pointer_cast<Session>(shared_from_this());
  }

  Platform& platform_;
  const Locale requested;
  const std::unique_ptr<AudioEngine> engine;
  SessionReports reports_;
  LevelMeter meter;  // used by the capture thread only; reports through reports_
  const std::optional<std::string> deviceUID;

  // Guards the fields below and those of the back ends, which the command tasks, the capture
  // thread and the recogniser's threads share. Held only to read or write them: never across a
  // platform call, a wait or a report.
  Mutex fieldsLock_;
  bool stopping GUARDED_BY(fieldsLock_) = false;  // set by stop and cancel, never cleared

 private:
  // Removes the tap and stops the engine, then lets the back end know.
  void endCapture();
  // Waits until recognitionEnded() or the time runs out.
  void waitForRecognitionEnd(std::chrono::steady_clock::time_point deadline);

  const SessionSettings settings_;
  const StopBound bound_;
  bool recogniserRunning_ GUARDED_BY(fieldsLock_) = false;
  bool inputEndWanted_ GUARDED_BY(fieldsLock_) = false;  // a stop has come
  bool recognitionEnded_ GUARDED_BY(fieldsLock_) = false;
  bool cancelling_ GUARDED_BY(fieldsLock_) = false;  // a cancel has come: no stop writes "final"
  Completion onRecognitionEnded_ GUARDED_BY(fieldsLock_);  // the waiting stop's
};

}  // namespace nelo
