#include "platform/sim/sim_transcription.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "base/locale_match.h"
#include "base/mutex.h"
#include "platform/sim/timeline.h"

namespace nelo::sim {

namespace {

std::string localesOf(const TranscriberModules& modules);

// Results are queued by the timeline threads and taken by the session's results task.
class SimResults : public TranscriptionResults {
 public:
  using Clock = std::chrono::steady_clock;

  // The closing step is queued under the same lock that sets closed_, so it is the last in the
  // deque. For the pushes "a", end, "b" the queue holds "a" and the end; "b" is dropped without
  // notice.
  void push(TranscriptionStep step) {
    {
      MutexLock guard(mutex_);
      if (closed_) return;
      if (step.kind != TranscriptionStep::Kind::result) closed_ = true;
      steps_.push_back(std::move(step));
    }
    changed_.notify_all();
  }

  // Blocks until a step is queued or a cancellation falls due, which is answered with a
  // default-constructed step.
  TranscriptionStep next() override {
    MutexLock lock(mutex_);
    for (;;) {
      // Tested before the queue, so steps still waiting when the delay runs out are passed over.
      // With a delay of 50 ms, a step pushed 30 ms after cancel() is still handed out, but one
      // that is left at 50 ms is not.
      if (cancelled_ && Clock::now() >= cancelNoticed_) return {};
      if (!steps_.empty()) {
        TranscriptionStep step = steps_.front();
        // An end or failure stays at the front, so further calls return it again instead of
        // blocking on a queue that takes nothing more.
        if (step.kind == TranscriptionStep::Kind::result) steps_.pop_front();
        return step;
      }
      if (cancelled_) {
        // Nothing notifies when the delay expires, so this wait carries its own deadline. The loop
        // then tests both conditions afresh, which also covers spurious wakeups.
        lock.waitUntil(changed_, cancelNoticed_);
      } else {
        lock.wait(changed_);
      }
    }
  }

  void cancel() override {
    {
      MutexLock guard(mutex_);
      cancelled_ = true;
      // Set under the same lock as cancelled_, so next() cannot see the flag with a stale time.
      cancelNoticed_ = Clock::now() + cancelDelay_;
    }
    changed_.notify_all();
  }

  // A cancellation reaches the consumer only this long after it was asked for (as one that the
  // consumer notices at its next suspension point); steps queued meanwhile are still taken.
  void setCancelDelay(double ms) {
    // The delay is read when cancel() runs; changing it afterwards does not move a notice that is
    // already timed. Negative values count as zero.
    MutexLock guard(mutex_);
    cancelDelay_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(ms > 0 ? ms : 0));
  }

 private:
  Mutex mutex_;
  std::condition_variable changed_;
  std::deque<TranscriptionStep> steps_ GUARDED_BY(mutex_);
  // The end or a failure is queued; nothing more is taken.
  bool closed_ GUARDED_BY(mutex_) = false;
  bool cancelled_ GUARDED_BY(mutex_) = false;  // the consuming task was cancelled
  Clock::duration cancelDelay_ GUARDED_BY(mutex_){};
  // When the consumer sees the cancellation.
  Clock::time_point cancelNoticed_ GUARDED_BY(mutex_);
};

// The queue exists from construction, so a consumer can fetch results() and wait on it before any
// analyzer has been made. makeAnalyzer() later gives the same queue to the analyzer.
class SimTranscriber : public SpeechTranscriber {
 public:
  explicit SimTranscriber(Locale locale) : locale_(std::move(locale)) {}
  std::shared_ptr<TranscriptionResults> results() override { return results_; }
  const Locale& locale() const { return locale_; }
  std::shared_ptr<SimResults> simResults() const { return results_; }

 private:
  Locale locale_;
  std::shared_ptr<SimResults> results_ = std::make_shared<SimResults>();
};

// Joins the identifiers for the journal, such as "en-US,de-DE". Modules of another type are
// skipped, and the result is empty when none is a SimTranscriber.
std::string localesOf(const TranscriberModules& modules) {
  std::string locales;
  for (const auto& module : modules) {
    if (auto* sim = dynamic_cast<SimTranscriber*>(module.get())) {
      if (!locales.empty()) locales += ",";
      locales += sim->locale().identifier;
    }
  }
  return locales;
}

// Progress changes are announced on a thread of the download's own, as a platform would.
class SimProgress : public Progress {
 public:
  double fractionCompleted() override {
    MutexLock guard(mutex_);
    return fraction_;
  }

  // Registering does not call back with the current fraction; the first call comes with the next
  // set(). The list and the returned handle share the observer, and the handle switches it off by
  // clearing its flag.
  std::unique_ptr<ProgressObservation> observeFractionCompleted(
      std::function<void()> onChange) override {
    auto observer = std::make_shared<Observer>();
    observer->onChange = std::move(onChange);
    {
      MutexLock guard(mutex_);
      observers_.push_back(observer);
    }
    return std::make_unique<Observation>(observer);
  }

  void set(double fraction) {
    std::vector<std::shared_ptr<Observer>> observers;
    {
      MutexLock guard(mutex_);
      fraction_ = fraction;
      // Copied so that the callbacks run without mutex_ held: they may read fractionCompleted() or
      // register another observer.
      observers = observers_;
    }
    for (const auto& observer : observers) observer->notify();
  }

 private:
  struct Observer {
    Mutex mutex;  // held while the callback runs, so invalidation waits for it
    bool valid GUARDED_BY(mutex) = true;
    std::function<void()> onChange;
    void notify() {
      MutexLock guard(mutex);
      if (valid) onChange();
    }
  };
  class Observation : public ProgressObservation {
   public:
    explicit Observation(std::shared_ptr<Observer> observer) : observer_(std::move(observer)) {}
    // Waits for a callback in progress, and none starts afterwards. Destroy the handle from
    // outside the callback, which runs with this same mutex held.
    ~Observation() override { invalidate(); }
    void invalidate() override {
      MutexLock guard(observer_->mutex);
      observer_->valid = false;
    }

   private:
    std::shared_ptr<Observer> observer_;
  };

  Mutex mutex_;
  double fraction_ GUARDED_BY(mutex_) = 0;
  std::vector<std::shared_ptr<Observer>> observers_ GUARDED_BY(mutex_);
};

class SimInstallationRequest : public AssetInstallationRequest {
 public:
  SimInstallationRequest(Json plan, Journal& journal) : plan_(std::move(plan)), journal_(journal) {}

  Progress& progress() override { return *progress_; }

  // Blocks for the whole download. With progress [0.5, 1] and stepMs 20, observers hear 0.5 after
  // about 20 ms and 1 after about 40 ms, then the call returns. A scripted error does not cut the
  // progress short; it is returned at the end.
  MaybeError downloadAndInstall() override {
    journal_.record("downloadAndInstall");
    const double stepMs = plan_.value("stepMs", 20.0);
    std::thread download([this, stepMs] {
      for (const auto& fraction : plan_.value("progress", Json::array())) {
        sleepMs(stepMs);
        progress_->set(fraction.get<double>());
      }
    });
    // The thread uses this request through its captured pointer, so it has to finish before the
    // call returns.
    download.join();
    // Announcements that arrive after the download has returned must reach nobody.
    if (plan_.contains("lateProgress")) {
      // This thread may outlive the request, so it holds the progress object and a copy of the
      // fractions instead of the request itself. It is started directly, so waitForTimelines()
      // does not count it.
      std::thread([progress = progress_, late = plan_["lateProgress"], stepMs] {
        for (const auto& fraction : late) {
          sleepMs(stepMs);
          progress->set(fraction.get<double>());
        }
      }).detach();
    }
    if (const auto error = plan_.find("error"); error != plan_.end() && error->is_string()) {
      return PlatformError{error->get<std::string>(), "sim", 3};
    }
    return std::nullopt;
  }

 private:
  Json plan_;
  Journal& journal_;
  std::shared_ptr<SimProgress> progress_ = std::make_shared<SimProgress>();
};

// Like the real analyzer, the analysis runs once: a finalize or cancel ends it, a start after
// that reads nothing, a second finalize only waits for the first, and after a cancel only the
// entries anchored on it still play before the results end.
class SimAnalyzer : public SpeechAnalyzer {
 public:
  SimAnalyzer(const Json& section, std::shared_ptr<SimResults> results, Journal& journal)
      : section_(section),
        results_(std::move(results)),
        journal_(journal),
        // The entries of every anchor reach the result sequence in the order they come due; after
        // a cancel only its own entries and the analyzer's own end still do.
        timeline_([results = results_, cancelled = cancelled_](const Json& entry) {
          // Decided when the entry comes due, not when it is scheduled: an entry due 500 ms after
          // the start is dropped if the cancel came at 300 ms. The analyzer's own end is anchored
          // on "finalize" and would be dropped too, hence its marker.
          const bool always = entry.contains("analyzersOwnEnd") ||
                              entry.value("after", std::string("start")) == "cancel";
          if (always || !cancelled->load()) results->push(stepOf(entry));
        }) {
    // The same cancelMs delays the consumer's notice and, in cancelAndFinishNow(), the caller's
    // return.
    results_->setCancelDelay(section_.value("cancelMs", 0.0));
  }

  // The strings go to the journal and have no effect on the scripted results.
  MaybeError setContext(const AnalysisContext& context) override {
    journal_.record("setContext", {{"contextualStrings", context.contextualStrings}});
    if (const auto error = section_.find("contextError");
        error != section_.end() && error->is_string()) {
      return PlatformError{error->get<std::string>(), "sim", 4};
    }
    return std::nullopt;
  }

  MaybeError start(std::shared_ptr<AnalyzerInputStream> inputSequence) override {
    journal_.record("analyzerStart");
    // The analyzer is not running yet meanwhile: a finalize that lands then ends it unstarted.
    pauseInside(section_.value("startMs", 0.0), "analyzerStart", journal_);
    {
      MutexLock guard(mutex_);
      if (finalize_ != Finalize::none || cancelled_->load()) return std::nullopt;
    }
    if (const auto error = section_.find("startError");
        error != section_.end() && error->is_string()) {
      return PlatformError{error->get<std::string>(), "sim", 5};
    }
    {
      MutexLock guard(mutex_);
      input_ = inputSequence;
    }
    // Consume the audio as an analyzer would, and tell the journal how much arrived.
    runInBackground([input = std::move(inputSequence), &journal = journal_, consumed = consumed_] {
      uint64_t frames = 0;
      uint64_t buffers = 0;
      double sampleRate = 0;
      while (const auto buffer = input->next()) {
        frames += buffer->frameLength();
        ++buffers;
        sampleRate = buffer->format().sampleRate;
      }
      journal.record("inputEnded",
                     {{"frames", frames}, {"buffers", buffers}, {"sampleRate", sampleRate}});
      consumed->markEnded();
    });
    play("start");
    return std::nullopt;
  }

  MaybeError finalizeAndFinishThroughEndOfInput() override {
    journal_.record("finalize");
    std::shared_ptr<AnalyzerInputStream> input;
    {
      MutexLock lock(mutex_);
      if (cancelled_->load()) return std::nullopt;
      // A repeated call returns the same scripted error as the first, once that one is done.
      if (finalize_ != Finalize::none) {
        while (finalize_ != Finalize::done) lock.wait(finalized_);
        return finalizeError();
      }
      finalize_ = Finalize::running;
      // Taken out under the lock so that the long waits below run without it; cancelAndFinishNow()
      // needs the same mutex to get through meanwhile.
      input = input_;
    }
    // Everything queued so far is the end of the input, and finalize returns only once the
    // analysis has taken all of it, as a real analyzer does; one that never started has no
    // results to give.
    if (input) {
      // Must come before the wait: the reading thread leaves its loop when the stream has ended,
      // and without that the wait would not return.
      input->finish();
      consumed_->waitUntilEnded();
    }
    // Scheduled before the sleep, so entries can arrive while the caller is still blocked. With
    // finalizeMs 50, a "finalize" entry at 10 ms comes during the call, and the default end at 70
    // ms comes about 20 ms after the sleep.
    playFinishing(input != nullptr);
    sleepMs(section_.value("finalizeMs", 0.0));
    journal_.record("finalized");
    {
      MutexLock guard(mutex_);
      // Set after the journal record, so a second caller released by it finds "finalized" already
      // written.
      finalize_ = Finalize::done;
    }
    finalized_.notify_all();
    return finalizeError();
  }

  void cancelAndFinishNow() override {
    journal_.record("cancelAndFinishNow");
    std::shared_ptr<AnalyzerInputStream> input;
    {
      MutexLock guard(mutex_);
      input = input_;
    }
    // Lets the reading thread run out, and with it a finalize that is waiting for the end of the
    // input. This happens on repeated cancels too.
    if (input) input->finish();
    // The exchange picks one caller even when several cancel at once, so the closing entries are
    // scheduled a single time.
    if (cancelled_->exchange(true)) return;
    // The entries anchored on the cancel, then the end after the last of them.
    Json entries = section_.value("results", Json::array());
    // Appending the end below needs an array.
    if (!entries.is_array()) entries = Json::array();
    double lastMs = 0;
    for (const auto& entry : entries) {
      if (entry.is_object() && entry.value("after", std::string("start")) == "cancel") {
        lastMs = std::max(lastMs, entry.value("ms", 0.0));
      }
    }
    // The end shares the time of the last cancel entry and still follows it, because it is
    // appended last and equal times keep their order. Entries at 10 and 40 ms give an end at 40
    // ms; with no cancel entries it is due at once.
    entries.push_back({{"after", "cancel"}, {"ms", lastMs}, {"end", true}});
    timeline_.play(entries, "cancel");
    // The caller is held only after scheduling, so cancel entries can play during the wait.
    sleepMs(section_.value("cancelMs", 0.0));
  }

 private:
  enum class Finalize { none, running, done };

  static TranscriptionStep stepOf(const Json& entry) {
    TranscriptionStep step;
    // An error wins over "end" when an entry has both. An entry with neither is a result, by
    // default with empty text and not final.
    if (entry.contains("error")) {
      step.kind = TranscriptionStep::Kind::failure;
      step.error = PlatformError{entry.value("error", ""), "sim", 7};
    } else if (entry.value("end", false)) {
      step.kind = TranscriptionStep::Kind::end;
    } else {
      step.kind = TranscriptionStep::Kind::result;
      step.result = {entry.value("text", ""), entry.value("final", false)};
    }
    return step;
  }

  MaybeError finalizeError() const {
    if (const auto error = section_.find("finalizeError");
        error != section_.end() && error->is_string()) {
      return PlatformError{error->get<std::string>(), "sim", 6};
    }
    return std::nullopt;
  }

  // The entries anchored on "finalize" and "finalized" and the end the analyzer adds, all timed
  // from finalize. At the same moment, "finalize" comes before "finalized" and the end last (the
  // order they are scheduled in).
  void playFinishing(bool analysing) {
    const double finalizeMs = section_.value("finalizeMs", 0.0);
    Json entries = Json::array();
    const Json results = section_.value("results", Json::array());
    if (analysing && results.is_array()) {
      for (const char* anchor : {"finalize", "finalized"}) {
        for (const auto& entry : results) {
          if (!entry.is_object() || entry.value("after", std::string("start")) != anchor) continue;
          Json onClock = entry;
          // All entries are moved to one anchor so that a single play() call times them from the
          // same origin.
          onClock["after"] = "finalize";
          if (std::string(anchor) == "finalized") {
            // A "finalized" entry at 10 ms with finalizeMs 50 becomes due 60 ms after finalize.
            onClock["ms"] = finalizeMs + entry.value("ms", 0.0);
          }
          entries.push_back(std::move(onClock));
        }
      }
    }
    // Added even when no input was ever started, so that the consumer's wait ends. With
    // endAfterFinalize false, the end or failure has to come from the script or from a cancel.
    if (section_.value("endAfterFinalize", true)) {
      entries.push_back({{"after", "finalize"},
                         {"ms", finalizeMs + section_.value("endMs", 20.0)},
                         {"end", true},
                         {"analyzersOwnEnd", true}});
    }
    timeline_.play(entries, "finalize");
  }

  // Schedules the entries anchored on `anchor`; once the analysis is cancelled they are dropped.
  void play(const std::string& anchor) {
    timeline_.play(section_.value("results", Json::array()), anchor);
  }

  // A copy, so the analyzer does not depend on the SimTranscription that made it.
  const Json section_;
  std::shared_ptr<SimResults> results_;
  Journal& journal_;
  // Whether the analysis has read its input to the end; shared with the thread that reads it.
  class InputConsumed {
   public:
    void markEnded() {
      {
        MutexLock guard(mutex_);
        ended_ = true;
      }
      changed_.notify_all();
    }
    void waitUntilEnded() {
      MutexLock lock(mutex_);
      while (!ended_) lock.wait(changed_);
    }

   private:
    Mutex mutex_;
    std::condition_variable changed_;
    bool ended_ GUARDED_BY(mutex_) = false;
  };

  // Shared and atomic because the timeline thread reads it without mutex_, possibly after the
  // analyzer is gone.
  const std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
  const std::shared_ptr<InputConsumed> consumed_ = std::make_shared<InputConsumed>();
  Mutex mutex_;
  std::condition_variable finalized_;
  Finalize finalize_ GUARDED_BY(mutex_) = Finalize::none;
  std::shared_ptr<AnalyzerInputStream> input_ GUARDED_BY(mutex_);
  // Declared after results_ and cancelled_, because its callback copies both pointers during
  // construction.
  DueQueue timeline_;
};

// Entries that are not strings are skipped, and anything but an array gives an empty list.
std::vector<Locale> localeList(const Json& list) {
  std::vector<Locale> locales;
  if (!list.is_array()) return locales;
  for (const auto& tag : list) {
    if (tag.is_string()) locales.push_back(Locale{tag.get<std::string>()});
  }
  return locales;
}

}  // namespace

SimTranscription::SimTranscription(const Scenario& scenario, Journal& journal)
    : section_(scenario.section("transcriber")), journal_(journal) {}

std::optional<Locale> SimTranscription::supportedLocale(const Locale& equivalentTo) {
  journal_.record("supportedLocale", {{"requested", equivalentTo.identifier}});
  const Json supported = section_.value("supported", Json{{"en-US", "en-US"}});
  const auto tag = bestMatchingTag(keysOf(supported), equivalentTo);
  // The key is what gets matched, the value is what gets returned, so a script can answer a
  // request with a different identifier. A matched key whose value is not a string, such as null,
  // counts as unsupported.
  if (!tag || !supported[*tag].is_string()) return std::nullopt;
  return Locale{supported[*tag].get<std::string>()};
}

std::shared_ptr<SpeechTranscriber> SimTranscription::makeTranscriber(
    const Locale& locale, const TranscriberReportingOptions& reportingOptions) {
  journal_.record("makeTranscriber", {{"locale", locale.identifier},
                                      {"volatileResults", reportingOptions.volatileResults}});
  return std::make_shared<SimTranscriber>(locale);
}

AssetStatus SimTranscription::assetStatus(const TranscriberModules& modules) {
  journal_.record("assetStatus", {{"locales", localesOf(modules)}});
  const std::string status = section_.value("assetStatus", std::string("installed"));
  if (status == "installed") return AssetStatus::installed;
  if (status == "downloading") return AssetStatus::downloading;
  if (status == "unsupported") return AssetStatus::unsupported;
  // Any other string lands here, while a missing key means installed.
  return AssetStatus::supported;
}

Expected<std::shared_ptr<AssetInstallationRequest>> SimTranscription::assetInstallationRequest(
    const TranscriberModules& modules) {
  journal_.record("assetInstallationRequest", {{"locales", localesOf(modules)}});
  const auto plan = section_.find("installationRequest");
  if (plan == section_.end() || !plan->is_object()) {
    // Without a plan the call succeeds with a null request, which callers must tell apart from the
    // error below.
    return std::shared_ptr<AssetInstallationRequest>();
  }
  if (const auto error = plan->find("requestError"); error != plan->end() && error->is_string()) {
    return PlatformError{error->get<std::string>(), "sim", 8};
  }
  return std::shared_ptr<AssetInstallationRequest>(
      std::make_shared<SimInstallationRequest>(*plan, journal_));
}

Expected<bool> SimTranscription::reserve(const Locale& locale) {
  journal_.record("reserve", {{"locale", locale.identifier}});
  const Json reserve = section_.value("reserve", Json(true));
  if (reserve.is_string()) return PlatformError{reserve.get<std::string>(), "sim", 9};
  // True when the key is missing; a value that is neither a string nor a boolean gives false.
  return reserve.is_boolean() && reserve.get<bool>();
}

std::shared_ptr<SpeechAnalyzer> SimTranscription::makeAnalyzer(const TranscriberModules& modules) {
  journal_.record("makeAnalyzer", {{"locales", localesOf(modules)}});
  std::shared_ptr<SimResults> results;
  for (const auto& module : modules) {
    // With several transcribers the last one's queue receives the results.
    if (auto* sim = dynamic_cast<SimTranscriber*>(module.get())) results = sim->simResults();
  }
  // Without a transcriber the analyzer still runs, filling a queue that no consumer holds.
  if (!results) results = std::make_shared<SimResults>();
  return std::make_shared<SimAnalyzer>(section_, results, journal_);
}

std::optional<AudioFormat> SimTranscription::bestAvailableAudioFormat(
    const TranscriberModules& modules) {
  journal_.record("bestAvailableAudioFormat", {{"locales", localesOf(modules)}});
  const auto format = section_.find("bestFormat");
  // A missing key gives this default, whereas a key that is present but not an object, such as
  // null, means no format at all. An object may be partial: with just a sampleRate of 48000 it
  // yields one channel at that rate.
  if (format == section_.end()) return AudioFormat{16000, 1, SampleFormat::float32};
  if (!format->is_object()) return std::nullopt;
  return AudioFormat{format->value("sampleRate", 16000.0), format->value("channels", 1u),
                     SampleFormat::float32};
}

std::vector<Locale> SimTranscription::supportedLocales() {
  // Read from a key of its own, independent of the "supported" map that supportedLocale()
  // searches.
  return localeList(section_.value("supportedLocales", Json::array()));
}

std::vector<Locale> SimTranscription::installedLocales() {
  return localeList(section_.value("installedLocales", Json::array()));
}

}  // namespace nelo::sim
