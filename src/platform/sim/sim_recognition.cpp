/*
 * Plays a scripted recogniser: audio is counted, not listened to, and the results come from the
 * scenario's timeline. makeRecognizer() picks the entry for a language, and recognitionTask()
 * creates a task, plays its "task" entries and ties the request's endAudio() to the "endAudio"
 * ones. cancel() silences everything but the "cancel" entries. All of a task's entries pass
 * through its one delivery queue to the handler, while calls are recorded in the journal, which
 * must outlive these objects.
 */
#include "platform/sim/sim_recognition.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "base/locale_match.h"
#include "base/mutex.h"
#include "platform/sim/timeline.h"

namespace nelo::sim {

namespace {

// Audio and endAudio() may come from different threads, so the counters and the ended flag share
// one mutex.
class SimRequest : public SpeechAudioBufferRecognitionRequest {
 public:
  explicit SimRequest(Journal& journal) : journal_(journal) {}

  void setShouldReportPartialResults(bool value) override {
    set("shouldReportPartialResults", value);
  }
  void setRequiresOnDeviceRecognition(bool value) override {
    set("requiresOnDeviceRecognition", value);
  }
  void setAddsPunctuation(bool value) override { set("addsPunctuation", value); }
  void setContextualStrings(std::vector<std::string> strings) override {
    set("contextualStrings", strings);
  }

  void append(std::shared_ptr<const PcmBuffer> buffer) override {
    MutexLock guard(mutex_);
    // Buffers that arrive after the end are ignored, which keeps the journal's totals equal to the
    // audio accepted before it.
    if (ended_) return;
    frames_ += buffer->frameLength();
    ++buffers_;
  }

  // Only the first call ends the audio; the task hears of it when it is attached, or at once.
  void endAudio() override {
    // Copied under the lock but called outside it, so that whatever the action sets off can use
    // this request without a deadlock.
    std::function<void()> action;
    {
      MutexLock guard(mutex_);
      // Recorded before the check, so repeated calls show in the journal although they have no
      // other effect.
      journal_.record("endAudio", {{"frames", frames_}, {"buffers", buffers_}});
      if (ended_) return;
      ended_ = true;
      action = onEndAudio_;
    }
    if (action) action();
  }

  // The action runs at once when the audio has already ended.
  void onEndAudio(std::function<void()> action) {
    {
      MutexLock guard(mutex_);
      // Storing the action and reading ended_ under one lock closes the gap with endAudio():
      // either that call finds the action, or this one sees that the audio has ended. An action
      // attached once runs once.
      onEndAudio_ = action;
      if (!ended_) return;
    }
    action();
  }

 private:
  void set(const char* property, Json value) {
    journal_.record("requestSet", {{"property", property}, {"value", std::move(value)}});
  }

  Journal& journal_;
  Mutex mutex_;
  uint64_t frames_ GUARDED_BY(mutex_) = 0;
  uint64_t buffers_ GUARDED_BY(mutex_) = 0;
  bool ended_ GUARDED_BY(mutex_) = false;
  std::function<void()> onEndAudio_ GUARDED_BY(mutex_);
};

// Once cancelled, a task delivers only the entries anchored on the cancel.
class SimTask : public SpeechRecognitionTask {
 public:
  SimTask(Json results, RecognitionResultHandler handler, Journal& journal, double cancelMs)
      : results_(std::move(results)),
        journal_(journal),
        cancelMs_(cancelMs),
        // Every anchor's entries reach the handler through one queue in the order they come due,
        // as a recogniser delivers its results: a slow handler holds back the later ones.
        delivery_([handler = std::move(handler), cancelled = cancelled_](const Json& entry) {
          // Checked when an entry comes due, not when it is queued: a result still 300 ms away at
          // the moment of the cancel is dropped. An entry without "after" counts as "start" and is
          // dropped as well.
          const bool onCancel = entry.value("after", std::string("start")) == "cancel";
          if (onCancel || !cancelled->load()) deliver(handler, entry);
        }) {}

  void play(const std::string& anchor) {
    if (anchor != "cancel" && cancelled_->load()) return;
    delivery_.play(results_, anchor);
  }

  // An entry may carry a text, an error or both, and the missing one is passed as null. The
  // pointers lead to locals, so the handler must copy what it wants to keep.
  static void deliver(const RecognitionResultHandler& handler, const Json& entry) {
    std::optional<RecognitionResult> result;
    std::optional<PlatformError> error;
    if (entry.contains("text")) {
      result = RecognitionResult{entry.value("text", ""), entry.value("final", false)};
    }
    if (entry.contains("error")) {
      error = PlatformError{entry.value("error", ""), "sim", 10};
    }
    handler(result ? &*result : nullptr, error ? &*error : nullptr);
  }

  void cancel() override {
    journal_.record("taskCancel");
    // The flag is raised before the "cancel" entries play, so older entries are already shut out.
    // The exchange lets one caller through; later calls are recorded and return without the pause.
    if (cancelled_->exchange(true)) return;
    play("cancel");
    sleepMs(cancelMs_);
  }

 private:
  Json results_;
  Journal& journal_;
  double cancelMs_;  // how long cancelling takes, the "cancel" entries playing meanwhile
  // Declared before delivery_, whose initialiser copies it. The queue's callback shares the flag
  // rather than holding the task itself.
  const std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
  DueQueue delivery_;
};

class SimRecognizer : public SpeechRecognizer {
 public:
  SimRecognizer(Json entry, Json results, Journal& journal, double taskMs, double cancelMs)
      : entry_(std::move(entry)),
        results_(std::move(results)),
        journal_(journal),
        taskMs_(taskMs),
        cancelMs_(cancelMs) {}

  bool isAvailable() override { return entry_.value("available", true); }
  bool supportsOnDeviceRecognition() override { return entry_.value("onDevice", true); }

  std::shared_ptr<SpeechRecognitionTask> recognitionTask(
      std::shared_ptr<SpeechAudioBufferRecognitionRequest> request,
      RecognitionResultHandler handler) override {
    journal_.record("recognitionTask");
    pauseInside(taskMs_, "recognitionTask", journal_);
    auto task = std::make_shared<SimTask>(results_, std::move(handler), journal_, cancelMs_);
    // Played before the request is attached: if its audio has already ended, onEndAudio() plays
    // the "endAudio" entries at once, and the "task" ones must be queued ahead of them.
    task->play("task");
    if (auto* simRequest = dynamic_cast<SimRequest*>(request.get())) {
      // The request does not keep the task alive. If the caller has let the task go by the time
      // the audio ends, nothing plays.
      simRequest->onEndAudio([weakTask = std::weak_ptr<SimTask>(task)] {
        if (auto alive = weakTask.lock()) alive->play("endAudio");
      });
    }
    return task;
  }

 private:
  Json entry_;
  Json results_;
  Journal& journal_;
  double taskMs_;  // how long making a task takes
  double cancelMs_;
};

}  // namespace

SimRecognition::SimRecognition(const Scenario& scenario, Journal& journal)
    : section_(scenario.section("recognizer")), journal_(journal) {}

void SimRecognition::requestAuthorization(std::function<void(int status)> handler) {
  journal_.record("requestAuthorization");
  const int status = section_.value("authorization", 3);
  const double delay = section_.value("authorizationDelayMs", 0.0);
  // Without a delay the handler is called before this function returns; with one, it is called on
  // a detached thread that holds only copies.
  if (delay <= 0) {
    handler(status);
    return;
  }
  std::thread([handler = std::move(handler), status, delay] {
    sleepMs(delay);
    handler(status);
  }).detach();
}

int SimRecognition::authorizationStatus() {
  // Falls back in two steps: {"authorization": 2} makes both the request and this probe answer 2,
  // and adding "authorizationStatus": 0 changes the probe alone. With neither key the answer is 3.
  return section_.value("authorizationStatus", section_.value("authorization", 3));
}

std::vector<Locale> SimRecognition::supportedLocales() {
  std::vector<Locale> locales;
  for (const auto& tag : section_.value("supportedLocales", Json::array())) {
    if (tag.is_string()) locales.push_back(Locale{tag.get<std::string>()});
  }
  return locales;
}

std::shared_ptr<SpeechRecognizer> SimRecognition::makeRecognizer(const Locale& locale) {
  journal_.record("makeRecognizer", {{"locale", locale.identifier}});
  // Without "locales" the one language is en-US, with every setting at its default.
  const Json locales = section_.value("locales", Json{{"en-US", Json::object()}});
  const auto tag = bestMatchingTag(keysOf(locales), locale);
  const auto entry = tag ? locales.find(*tag) : locales.end();
  // No matching tag, an entry that is not an object, and "create": false all end the same way,
  // with no recogniser.
  if (entry == locales.end() || !entry->is_object() || !entry->value("create", true)) {
    return nullptr;
  }
  // The entry is copied because `locales` ends with this call. The results belong to the section,
  // so every language plays the same timeline.
  return std::make_shared<SimRecognizer>(*entry, section_.value("results", Json::array()), journal_,
                                         section_.value("taskMs", 0.0),
                                         section_.value("cancelMs", 0.0));
}

std::shared_ptr<SpeechAudioBufferRecognitionRequest> SimRecognition::makeRequest() {
  return std::make_shared<SimRequest>(journal_);
}

}  // namespace nelo::sim
