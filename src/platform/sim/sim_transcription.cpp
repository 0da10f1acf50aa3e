#include "platform/sim/sim_transcription.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/sim/timeline.h"
#include "session/locale_match.h"

namespace nelo::sim {

namespace {

std::string localesOf(const TranscriberModules& modules);

// Results are queued by the timeline threads and taken by the session's results task.
class SimResults : public TranscriptionResults {
 public:
  void push(TranscriptionStep step) {
    {
      std::lock_guard guard(mutex_);
      if (closed_) return;
      if (step.kind != TranscriptionStep::Kind::result) closed_ = true;
      steps_.push_back(std::move(step));
    }
    changed_.notify_all();
  }

  TranscriptionStep next() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return cancelled_ || !steps_.empty(); });
    if (cancelled_ || steps_.empty()) return {};
    TranscriptionStep step = steps_.front();
    if (step.kind == TranscriptionStep::Kind::result) steps_.pop_front();
    return step;
  }

  void cancel() override {
    {
      std::lock_guard guard(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;  // guards the fields below
  std::condition_variable changed_;
  std::deque<TranscriptionStep> steps_;
  bool closed_ = false;     // the end or a failure is queued; nothing more is taken
  bool cancelled_ = false;  // the consuming task was cancelled
};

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
    std::lock_guard guard(mutex_);
    return fraction_;
  }

  std::unique_ptr<ProgressObservation> observeFractionCompleted(
      std::function<void()> onChange) override {
    auto observer = std::make_shared<Observer>();
    observer->onChange = std::move(onChange);
    {
      std::lock_guard guard(mutex_);
      observers_.push_back(observer);
    }
    return std::make_unique<Observation>(observer);
  }

  void set(double fraction) {
    std::vector<std::shared_ptr<Observer>> observers;
    {
      std::lock_guard guard(mutex_);
      fraction_ = fraction;
      observers = observers_;
    }
    for (const auto& observer : observers) observer->notify();
  }

 private:
  struct Observer {
    std::mutex mutex;  // held while the callback runs, so invalidation waits for it
    bool valid = true;
    std::function<void()> onChange;
    void notify() {
      std::lock_guard guard(mutex);
      if (valid) onChange();
    }
  };
  class Observation : public ProgressObservation {
   public:
    explicit Observation(std::shared_ptr<Observer> observer) : observer_(std::move(observer)) {}
    ~Observation() override { invalidate(); }
    void invalidate() override {
      std::lock_guard guard(observer_->mutex);
      observer_->valid = false;
    }

   private:
    std::shared_ptr<Observer> observer_;
  };

  std::mutex mutex_;  // guards fraction_ and observers_
  double fraction_ = 0;
  std::vector<std::shared_ptr<Observer>> observers_;
};

class SimInstallationRequest : public AssetInstallationRequest {
 public:
  SimInstallationRequest(Json plan, Journal& journal) : plan_(std::move(plan)), journal_(journal) {}

  Progress& progress() override { return *progress_; }

  MaybeError downloadAndInstall() override {
    journal_.record("downloadAndInstall");
    const double stepMs = plan_.value("stepMs", 20.0);
    std::thread download([this, stepMs] {
      for (const auto& fraction : plan_.value("progress", Json::array())) {
        sleepMs(stepMs);
        progress_->set(fraction.get<double>());
      }
    });
    download.join();
    // Announcements that arrive after the download has returned must reach nobody.
    if (plan_.contains("lateProgress")) {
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

class SimAnalyzer : public SpeechAnalyzer {
 public:
  SimAnalyzer(const Json& section, std::shared_ptr<SimResults> results, Journal& journal)
      : section_(section), results_(std::move(results)), journal_(journal) {}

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
    if (const auto error = section_.find("startError");
        error != section_.end() && error->is_string()) {
      return PlatformError{error->get<std::string>(), "sim", 5};
    }
    // Consume the audio as an analyzer would, and tell the journal how much arrived.
    std::thread([input = std::move(inputSequence), &journal = journal_] {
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
    }).detach();
    play("start");
    return std::nullopt;
  }

  MaybeError finalizeAndFinishThroughEndOfInput() override {
    journal_.record("finalize");
    play("finalize");
    sleepMs(section_.value("finalizeMs", 0.0));
    journal_.record("finalized");
    play("finalized");
    if (section_.value("endAfterFinalize", true)) {
      Json end = Json::array(
          {{{"after", "finalized"}, {"ms", section_.value("endMs", 20.0)}, {"end", true}}});
      playTimeline(end, "finalized", [results = results_](const Json&) { results->push({}); });
    }
    if (const auto error = section_.find("finalizeError");
        error != section_.end() && error->is_string()) {
      return PlatformError{error->get<std::string>(), "sim", 6};
    }
    return std::nullopt;
  }

  void cancelAndFinishNow() override {
    journal_.record("cancelAndFinishNow");
    play("cancel");
  }

 private:
  void play(const std::string& anchor) {
    playTimeline(section_.value("results", Json::array()), anchor,
                 [results = results_](const Json& entry) {
                   TranscriptionStep step;
                   if (entry.contains("error")) {
                     step.kind = TranscriptionStep::Kind::failure;
                     step.error = PlatformError{entry.value("error", ""), "sim", 7};
                   } else if (entry.value("end", false)) {
                     step.kind = TranscriptionStep::Kind::end;
                   } else {
                     step.kind = TranscriptionStep::Kind::result;
                     step.result = {entry.value("text", ""), entry.value("final", false)};
                   }
                   results->push(std::move(step));
                 });
  }

  const Json section_;
  std::shared_ptr<SimResults> results_;
  Journal& journal_;
};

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
  return AssetStatus::supported;
}

Expected<std::shared_ptr<AssetInstallationRequest>> SimTranscription::assetInstallationRequest(
    const TranscriberModules& modules) {
  journal_.record("assetInstallationRequest", {{"locales", localesOf(modules)}});
  const auto plan = section_.find("installationRequest");
  if (plan == section_.end() || !plan->is_object()) {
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
  return reserve.is_boolean() && reserve.get<bool>();
}

std::shared_ptr<SpeechAnalyzer> SimTranscription::makeAnalyzer(const TranscriberModules& modules) {
  journal_.record("makeAnalyzer", {{"locales", localesOf(modules)}});
  std::shared_ptr<SimResults> results;
  for (const auto& module : modules) {
    if (auto* sim = dynamic_cast<SimTranscriber*>(module.get())) results = sim->simResults();
  }
  if (!results) results = std::make_shared<SimResults>();
  return std::make_shared<SimAnalyzer>(section_, results, journal_);
}

std::optional<AudioFormat> SimTranscription::bestAvailableAudioFormat(
    const TranscriberModules& modules) {
  journal_.record("bestAvailableAudioFormat", {{"locales", localesOf(modules)}});
  const auto format = section_.find("bestFormat");
  if (format == section_.end()) return AudioFormat{16000, 1, SampleFormat::float32};
  if (!format->is_object()) return std::nullopt;
  return AudioFormat{format->value("sampleRate", 16000.0), format->value("channels", 1u),
                     SampleFormat::float32};
}

std::vector<Locale> SimTranscription::supportedLocales() {
  return localeList(section_.value("supportedLocales", Json::array()));
}

std::vector<Locale> SimTranscription::installedLocales() {
  return localeList(section_.value("installedLocales", Json::array()));
}

}  // namespace nelo::sim
