#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "platform/platform.h"
#include "session/session_run.h"
#include "support/host_process.h"

namespace nelo::test {

// A platform around another that journals the calls a session makes on its engine and its
// recognisers, as the simulator's journal names them ({"call":"prepare"}, "start", "stop",
// "installTap", "removeTap", "analyzerStart", "finalize", "cancelAndFinishNow",
// "recognitionTask", "endAudio", "taskCancel"), and that holds a thread inside one of them: for
// a while (pauseIn) or until the test lets it go (holdRemoveTap). It opens on any platform the
// windows that the simulator's scripted pauses open on its own.
class HeldPlatform : public PlatformWrapper {
 public:
  explicit HeldPlatform(Platform& wrapped);
  ~HeldPlatform() override;

  // Before the session is made: `call` waits this long once journaled, before it goes on to the
  // platform, and then journals {"call":"resumed","in":call}.
  void pauseIn(const std::string& call, std::chrono::milliseconds pause);
  // removeTap waits, once journaled, until release().
  void holdRemoveTap();
  void release();

  // The calls so far, in order.
  std::vector<Json> journal() const;
  bool awaitCall(const std::string& call, std::chrono::milliseconds timeout = kHangGuard) const;
  // The tap the session installed last, to be called as the engine would call it.
  TapBlock installedTap() const;

  std::unique_ptr<AudioEngine> makeAudioEngine() override;
  SpeechTranscription& speechTranscription() override;
  SpeechRecognition& speechRecognition() override;

  // For the wrappers of the calls.
  void record(const std::string& call);
  void pauseInside(const std::string& call);
  void removingTap();
  void tapInstalled(const TapBlock& tap);

 private:
  class Transcription;
  class Recognition;

  mutable Mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Json> journal_ GUARDED_BY(mutex_);
  std::map<std::string, std::chrono::milliseconds> pauses_ GUARDED_BY(mutex_);
  bool holding_ GUARDED_BY(mutex_) = false;
  TapBlock tap_ GUARDED_BY(mutex_);
  std::unique_ptr<Transcription> transcription_;
  std::unique_ptr<Recognition> recognition_;
};

// A session's machine with a HeldPlatform around another machine's platform; its journal is the
// held platform's.
class HeldMachine : public SessionMachine {
 public:
  explicit HeldMachine(std::shared_ptr<SessionMachine> inner)
      : inner_(std::move(inner)), held_(inner_->platform()) {}

  HeldPlatform& held() { return held_; }
  SessionMachine& inner() { return *inner_; }

  Platform& platform() override { return held_; }
  std::vector<Json> journal() const override { return held_.journal(); }
  bool awaitCall(const std::string& call, std::chrono::milliseconds timeout) const override {
    return held_.awaitCall(call, timeout);
  }
  void settle() override { inner_->settle(); }
  std::optional<std::string> microphone() const override { return inner_->microphone(); }

 private:
  const std::shared_ptr<SessionMachine> inner_;
  HeldPlatform held_;
};

}  // namespace nelo::test
