/*
 * Serves the transcriber interface from the models that a scan of the roots finds. A transcriber
 * carries the model found for its locale, the volatile option and a result queue; the analyzer is
 * built from those three, so what it pushes comes out of the transcriber's results(). A locale
 * without a model still yields a transcriber, and the gap shows later, as an unsupported asset
 * status or in the analyzer.
 */
#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"

#include "platform/linux/pocketsphinx/pocketsphinx_results.h"

namespace nelo {

namespace {

class PocketSphinxTranscriber : public SpeechTranscriber {
 public:
  PocketSphinxTranscriber(std::optional<InstalledModel> installed, bool wantsVolatile)
      : model(std::move(installed)), volatileResults(wantsVolatile) {}

  std::shared_ptr<TranscriptionResults> results() override { return queue; }

  const std::optional<InstalledModel> model;
  const bool volatileResults;
  const std::shared_ptr<ResultQueue> queue = std::make_shared<ResultQueue>();
};

class PocketSphinxTranscription : public SpeechTranscription {
 public:
  PocketSphinxTranscription(ModelRoots roots, AnalyzerSettings settings)
      : roots_(std::move(roots)), settings_(std::move(settings)) {}

  std::optional<Locale> supportedLocale(const Locale& equivalentTo) override {
    const ModelCatalogue found = catalogue();
    const InstalledModel* model = found.bestMatch(equivalentTo);
    if (!model) return std::nullopt;
    return Locale{model->tag};
  }

  std::shared_ptr<SpeechTranscriber> makeTranscriber(
      const Locale& locale, const TranscriberReportingOptions& reportingOptions) override {
    const ModelCatalogue found = catalogue();
    std::optional<InstalledModel> model;
    // Copies the model, because the catalogue is a local and a pointer obtained from it must not
    // outlive it.
    if (const InstalledModel* installed = found.find(locale.identifier)) model = *installed;
    return std::make_shared<PocketSphinxTranscriber>(std::move(model),
                                                     reportingOptions.volatileResults);
  }

  // One module of another type, or one without a model, makes the whole set unsupported. An empty
  // set counts as installed.
  AssetStatus assetStatus(const TranscriberModules& modules) override {
    for (const auto& module : modules) {
      const auto transcriber = std::dynamic_pointer_cast<PocketSphinxTranscriber>(module);
      if (!transcriber || !transcriber->model) return AssetStatus::unsupported;
    }
    return AssetStatus::installed;
  }

  // Models come only from the package or the user's own directory: nothing can be downloaded.
  Expected<std::shared_ptr<AssetInstallationRequest>> assetInstallationRequest(
      const TranscriberModules& /*modules*/) override {
    // Success with a null request, which differs from an error: there is just nothing to install.
    return std::shared_ptr<AssetInstallationRequest>();
  }

  Expected<bool> reserve(const Locale& /*locale*/) override { return true; }

  std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const TranscriberModules& modules) override {
    std::shared_ptr<PocketSphinxTranscriber> transcriber;
    // Only the front module is analysed; the queues of further modules are not connected to this
    // analyzer.
    if (!modules.empty()) {
      transcriber = std::dynamic_pointer_cast<PocketSphinxTranscriber>(modules.front());
    }
    if (!transcriber) {
      transcriber = std::make_shared<PocketSphinxTranscriber>(std::nullopt, false);
    }
    // Every analyzer starts from the same const settings_, so the transcriber's own volatile
    // choice goes into a copy.
    AnalyzerSettings settings = settings_;
    settings.volatileResults = transcriber->volatileResults;
    return std::make_shared<PocketSphinxAnalyzer>(transcriber->model, transcriber->queue,
                                                  std::move(settings));
  }

  std::optional<AudioFormat> bestAvailableAudioFormat(
      const TranscriberModules& /*modules*/) override {
    // The rate equals UtteranceTracker::kSampleRate, from which the step and interval lengths are
    // derived, and toInt16 takes float samples.
    return AudioFormat{16000, 1, SampleFormat::float32};
  }

  std::vector<Locale> supportedLocales() override { return catalogue().locales(); }
  std::vector<Locale> installedLocales() override { return catalogue().locales(); }

 private:
  ModelCatalogue catalogue() const { return ModelCatalogue::scan(roots_); }

  const ModelRoots roots_;
  const AnalyzerSettings settings_;
};

}  // namespace

std::unique_ptr<SpeechTranscription> makePocketSphinxTranscription(ModelRoots roots,
                                                                   AnalyzerSettings settings) {
  return std::make_unique<PocketSphinxTranscription>(std::move(roots), std::move(settings));
}

}  // namespace nelo
