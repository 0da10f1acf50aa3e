/*
 * Puts a forwarding wrapper around each engine, analyzer, recogniser, request and task a session
 * obtains, so that chosen calls are written to one shared journal before they reach the real
 * platform. The wrappers hold no state of their own beyond the object they wrap; they report to
 * HeldPlatform, whose single mutex guards journal, pauses, hold flag and tap. A held call is
 * journaled first and delayed second, so a test can wait for its entry with awaitCall and act
 * while the session's thread is still inside. Pauses and holds are therefore set up before the
 * session reaches the call.
 */
#include "session/held_platform.h"

#include <thread>

namespace nelo::test {

namespace {

// The engine and its input node, each call journaled and passed on.
class HeldEngine : public AudioEngine, private AudioInputNode {
 public:
  HeldEngine(HeldPlatform& held, std::unique_ptr<AudioEngine> engine)
      : held_(held), engine_(std::move(engine)) {}

  // The wrapper is its own input node: the node interface is inherited privately, so a session
  // reaches the tap calls through here and cannot get past the journal to the real node.
  AudioInputNode& inputNode() override { return *this; }
  void prepare() override {
    held_.record("prepare");
    held_.pauseInside("prepare");
    engine_->prepare();
  }
  MaybeError start() override {
    held_.record("start");
    held_.pauseInside("start");
    return engine_->start();
  }
  void stop() override {
    held_.record("stop");
    engine_->stop();
  }

 private:
  AudioFormat outputFormat(uint32_t bus) override { return node().outputFormat(bus); }
  void installTap(uint32_t bus, uint32_t bufferSize, const AudioFormat& format,
                  TapBlock block) override {
    held_.record("installTap");
    // The tap is copied for the test before the block is moved on to the real node; after the move
    // it could no longer be relied on.
    held_.tapInstalled(block);
    node().installTap(bus, bufferSize, format, std::move(block));
  }
  void removeTap(uint32_t bus) override {
    held_.record("removeTap");
    // Waits here while a hold is set, so the real node still has its tap and can go on delivering
    // buffers until release().
    held_.removingTap();
    node().removeTap(bus);
  }
  AudioUnit* audioUnit() override { return node().audioUnit(); }
  AudioInputNode& node() { return engine_->inputNode(); }

  HeldPlatform& held_;
  const std::unique_ptr<AudioEngine> engine_;
};

// Only start can be paused here; finalize and cancelAndFinishNow are journaled and go straight on,
// so a command that arrives during a paused start is not itself delayed.
class HeldAnalyzer : public SpeechAnalyzer {
 public:
  HeldAnalyzer(HeldPlatform& held, std::shared_ptr<SpeechAnalyzer> analyzer)
      : held_(held), analyzer_(std::move(analyzer)) {}

  MaybeError setContext(const AnalysisContext& context) override {
    return analyzer_->setContext(context);
  }
  MaybeError start(std::shared_ptr<AnalyzerInputStream> inputSequence) override {
    held_.record("analyzerStart");
    held_.pauseInside("analyzerStart");
    return analyzer_->start(std::move(inputSequence));
  }
  MaybeError finalizeAndFinishThroughEndOfInput() override {
    held_.record("finalize");
    return analyzer_->finalizeAndFinishThroughEndOfInput();
  }
  void cancelAndFinishNow() override {
    held_.record("cancelAndFinishNow");
    analyzer_->cancelAndFinishNow();
  }

 private:
  HeldPlatform& held_;
  const std::shared_ptr<SpeechAnalyzer> analyzer_;
};

// The request goes to the platform's recogniser as the platform made it; the session holds this
// one, so that its endAudio() is seen.
class HeldRequest : public SpeechAudioBufferRecognitionRequest {
 public:
  HeldRequest(HeldPlatform& held, std::shared_ptr<SpeechAudioBufferRecognitionRequest> request)
      : held_(held), request_(std::move(request)) {}

  void setShouldReportPartialResults(bool value) override {
    request_->setShouldReportPartialResults(value);
  }
  void setRequiresOnDeviceRecognition(bool value) override {
    request_->setRequiresOnDeviceRecognition(value);
  }
  void setAddsPunctuation(bool value) override { request_->setAddsPunctuation(value); }
  void setContextualStrings(std::vector<std::string> strings) override {
    request_->setContextualStrings(std::move(strings));
  }
  void append(std::shared_ptr<const PcmBuffer> buffer) override {
    request_->append(std::move(buffer));
  }
  void endAudio() override {
    held_.record("endAudio");
    request_->endAudio();
  }
  const std::shared_ptr<SpeechAudioBufferRecognitionRequest>& inner() const { return request_; }

 private:
  HeldPlatform& held_;
  const std::shared_ptr<SpeechAudioBufferRecognitionRequest> request_;
};

class HeldTask : public SpeechRecognitionTask {
 public:
  HeldTask(HeldPlatform& held, std::shared_ptr<SpeechRecognitionTask> task)
      : held_(held), task_(std::move(task)) {}
  void cancel() override {
    held_.record("taskCancel");
    task_->cancel();
  }

 private:
  HeldPlatform& held_;
  const std::shared_ptr<SpeechRecognitionTask> task_;
};

class HeldRecognizer : public SpeechRecognizer {
 public:
  HeldRecognizer(HeldPlatform& held, std::shared_ptr<SpeechRecognizer> recognizer)
      : held_(held), recognizer_(std::move(recognizer)) {}

  bool isAvailable() override { return recognizer_->isAvailable(); }
  bool supportsOnDeviceRecognition() override { return recognizer_->supportsOnDeviceRecognition(); }
  std::shared_ptr<SpeechRecognitionTask> recognitionTask(
      std::shared_ptr<SpeechAudioBufferRecognitionRequest> request,
      RecognitionResultHandler handler) override {
    held_.record("recognitionTask");
    held_.pauseInside("recognitionTask");
    // A request made by this platform is unwrapped, so the real recogniser gets the object it made
    // itself; a request of another type fails the cast and is passed on unchanged.
    if (const auto ours = std::dynamic_pointer_cast<HeldRequest>(request)) request = ours->inner();
    return std::make_shared<HeldTask>(
        held_, recognizer_->recognitionTask(std::move(request), std::move(handler)));
  }

 private:
  HeldPlatform& held_;
  const std::shared_ptr<SpeechRecognizer> recognizer_;
};

}  // namespace

class HeldPlatform::Transcription : public SpeechTranscription {
 public:
  Transcription(HeldPlatform& held, SpeechTranscription& speech) : held_(held), speech_(speech) {}

  std::optional<Locale> supportedLocale(const Locale& equivalentTo) override {
    return speech_.supportedLocale(equivalentTo);
  }
  // Transcribers are returned unwrapped, so the modules later handed to makeAnalyzer are the
  // platform's own objects and need no unwrapping, unlike requests.
  std::shared_ptr<SpeechTranscriber> makeTranscriber(
      const Locale& locale, const TranscriberReportingOptions& reportingOptions) override {
    return speech_.makeTranscriber(locale, reportingOptions);
  }
  AssetStatus assetStatus(const TranscriberModules& modules) override {
    return speech_.assetStatus(modules);
  }
  Expected<std::shared_ptr<AssetInstallationRequest>> assetInstallationRequest(
      const TranscriberModules& modules) override {
    return speech_.assetInstallationRequest(modules);
  }
  Expected<bool> reserve(const Locale& locale) override { return speech_.reserve(locale); }
  std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const TranscriberModules& modules) override {
    return std::make_shared<HeldAnalyzer>(held_, speech_.makeAnalyzer(modules));
  }
  std::optional<AudioFormat> bestAvailableAudioFormat(const TranscriberModules& modules) override {
    return speech_.bestAvailableAudioFormat(modules);
  }
  std::vector<Locale> supportedLocales() override { return speech_.supportedLocales(); }
  std::vector<Locale> installedLocales() override { return speech_.installedLocales(); }

 private:
  HeldPlatform& held_;
  SpeechTranscription& speech_;
};

class HeldPlatform::Recognition : public SpeechRecognition {
 public:
  Recognition(HeldPlatform& held, SpeechRecognition& speech) : held_(held), speech_(speech) {}

  void requestAuthorization(std::function<void(int status)> handler) override {
    speech_.requestAuthorization(std::move(handler));
  }
  int authorizationStatus() override { return speech_.authorizationStatus(); }
  std::vector<Locale> supportedLocales() override { return speech_.supportedLocales(); }
  std::shared_ptr<SpeechRecognizer> makeRecognizer(const Locale& locale) override {
    auto recognizer = speech_.makeRecognizer(locale);
    // A refusal must stay null for the session to see it: a wrapper around null would look like a
    // recogniser and dereference null at its first call.
    if (!recognizer) return nullptr;
    return std::make_shared<HeldRecognizer>(held_, std::move(recognizer));
  }
  std::shared_ptr<SpeechAudioBufferRecognitionRequest> makeRequest() override {
    return std::make_shared<HeldRequest>(held_, speech_.makeRequest());
  }

 private:
  HeldPlatform& held_;
  SpeechRecognition& speech_;
};

// Both wrappers keep references to the wrapped platform's services, so that platform has to
// outlive this one. They only store *this here and call nothing on it during construction.
HeldPlatform::HeldPlatform(Platform& wrapped)
    : PlatformWrapper(wrapped),
      transcription_(std::make_unique<Transcription>(*this, wrapped.speechTranscription())),
      recognition_(std::make_unique<Recognition>(*this, wrapped.speechRecognition())) {}

// Defined here because the unique_ptr members need Transcription and Recognition to be complete
// types when they are destroyed, and the header only declares them.
HeldPlatform::~HeldPlatform() = default;

// Takes effect only for names that are passed to pauseInside: prepare, start, analyzerStart and
// recognitionTask. A second pause for the same name replaces the first.
void HeldPlatform::pauseIn(const std::string& call, std::chrono::milliseconds pause) {
  MutexLock guard(mutex_);
  pauses_[call] = pause;
}

void HeldPlatform::holdRemoveTap() {
  MutexLock guard(mutex_);
  holding_ = true;
}

void HeldPlatform::release() {
  {
    MutexLock guard(mutex_);
    holding_ = false;
  }
  // Threads in removingTap and in awaitCall share this condition variable, so all are woken and
  // each checks its own condition again.
  changed_.notify_all();
}

std::vector<Json> HeldPlatform::journal() const {
  MutexLock guard(mutex_);
  return journal_;
}

// Searches from the first entry, so a call made before the wait began counts and returns at once.
// `seen` keeps the position between wake-ups: with prepare and start journaled and "stop" awaited,
// both are checked once, and the next wake-up begins at index 2. After the deadline passes, the
// entries are scanned one last time before false is returned, so a call journaled just in time is
// not missed.
bool HeldPlatform::awaitCall(const std::string& call, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  size_t seen = 0;
  for (bool inTime = true;; inTime = lock.waitUntil(changed_, deadline)) {
    for (; seen < journal_.size(); ++seen) {
      if (journal_[seen].value("call", "") == call) return true;
    }
    if (!inTime) return false;
  }
}

// Removing the tap does not clear it, so a test can still call the block after removeTap.
TapBlock HeldPlatform::installedTap() const {
  MutexLock guard(mutex_);
  return tap_;
}

// Every engine made here reports to the same journal and keeps a reference to this platform, which
// must outlive it.
std::unique_ptr<AudioEngine> HeldPlatform::makeAudioEngine() {
  return std::make_unique<HeldEngine>(*this, PlatformWrapper::makeAudioEngine());
}

SpeechTranscription& HeldPlatform::speechTranscription() {
  return *transcription_;
}

SpeechRecognition& HeldPlatform::speechRecognition() {
  return *recognition_;
}

void HeldPlatform::record(const std::string& call) {
  {
    MutexLock guard(mutex_);
    journal_.push_back({{"call", call}});
  }
  changed_.notify_all();
}

// Without a pause set for the call it returns at once and journals no "resumed" entry.
void HeldPlatform::pauseInside(const std::string& call) {
  std::chrono::milliseconds pause{0};
  {
    MutexLock guard(mutex_);
    const auto found = pauses_.find(call);
    if (found == pauses_.end()) return;
    pause = found->second;
  }
  // Sleeps with the mutex released, so other threads can journal meanwhile. With a pause in start
  // and a stop that arrives during it, the journal reads start, stop, resumed in start, which
  // shows that the stop fell inside the window.
  std::this_thread::sleep_for(pause);
  MutexLock guard(mutex_);
  journal_.push_back({{"call", "resumed"}, {"in", call}});
}

// Waits in a loop because record() signals the same condition variable for every call; a wake-up
// alone does not mean that the hold has ended.
void HeldPlatform::removingTap() {
  MutexLock lock(mutex_);
  while (holding_) lock.wait(changed_);
}

void HeldPlatform::tapInstalled(const TapBlock& tap) {
  MutexLock guard(mutex_);
  tap_ = tap;
}

}  // namespace nelo::test
