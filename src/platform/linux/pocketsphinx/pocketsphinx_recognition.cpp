/*
 * Puts the PocketSphinx analyzer behind the older recogniser interface. The installed models are
 * scanned afresh for each list of locales and each new recogniser, and a recogniser keeps its own
 * copy of the model it was matched with. Each task gets an analyzer and a result queue of its own,
 * which PocketSphinxRecognitionTask::start joins to the request's audio stream.
 */
#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"

#include "platform/linux/pocketsphinx/pocketsphinx_recognition_task.h"
#include "platform/linux/pocketsphinx/pocketsphinx_request.h"

namespace nelo {

namespace {

class PocketSphinxRecognizer : public SpeechRecognizer {
 public:
  PocketSphinxRecognizer(InstalledModel model, AnalyzerSettings settings)
      : model_(std::move(model)), settings_(std::move(settings)) {}

  bool isAvailable() override { return true; }
  bool supportsOnDeviceRecognition() override { return true; }

  std::shared_ptr<SpeechRecognitionTask> recognitionTask(
      std::shared_ptr<SpeechAudioBufferRecognitionRequest> request,
      RecognitionResultHandler handler) override {
    auto ours = std::dynamic_pointer_cast<PocketSphinxRequest>(request);
    if (!ours) {
      // Not one of our requests: nothing could feed the analysis.
      ours = std::make_shared<PocketSphinxRequest>();
      // Closes the empty stream, so that the analysis has an end to reach instead of waiting for
      // audio.
      ours->endAudio();
    }
    const auto results = std::make_shared<ResultQueue>();
    const auto analyzer = std::make_shared<PocketSphinxAnalyzer>(model_, results, settings_);
    // The phrases are read once, before the analysis starts: strings set on the request later do
    // not reach this task. An error from setContext is dropped, and the recognition goes on.
    if (const auto phrases = ours->contextualStrings(); !phrases.empty()) {
      (void)analyzer->setContext({{{AnalysisContext::general, phrases}}});
    }
    return PocketSphinxRecognitionTask::start(analyzer, results, ours, std::move(handler));
  }

 private:
  const InstalledModel model_;
  const AnalyzerSettings settings_;
};

class PocketSphinxRecognition : public SpeechRecognition {
 public:
  PocketSphinxRecognition(ModelRoots roots, AnalyzerSettings settings)
      : roots_(std::move(roots)), settings_(std::move(settings)) {}

  void requestAuthorization(std::function<void(int)> handler) override {
    handler(kSpeechAuthorized);
  }
  int authorizationStatus() override { return kSpeechAuthorized; }
  std::vector<Locale> supportedLocales() override { return catalogue().locales(); }

  std::shared_ptr<SpeechRecognizer> makeRecognizer(const Locale& locale) override {
    const ModelCatalogue found = catalogue();
    const InstalledModel* model = found.bestMatch(locale);
    if (!model) return nullptr;
    // The catalogue is local to this call, so the recogniser gets a copy of the model, not the
    // pointer.
    return std::make_shared<PocketSphinxRecognizer>(*model, settings_);
  }

  std::shared_ptr<SpeechAudioBufferRecognitionRequest> makeRequest() override {
    return std::make_shared<PocketSphinxRequest>();
  }

 private:
  ModelCatalogue catalogue() const { return ModelCatalogue::scan(roots_); }

  const ModelRoots roots_;
  const AnalyzerSettings settings_;
};

}  // namespace

std::unique_ptr<SpeechRecognition> makePocketSphinxRecognition(ModelRoots roots,
                                                               AnalyzerSettings settings) {
  // Set whatever the caller passed: the task builds its partial transcripts from volatile texts,
  // and without them the handler would hear nothing until an utterance is final.
  settings.volatileResults = true;
  return std::make_unique<PocketSphinxRecognition>(std::move(roots), std::move(settings));
}

}  // namespace nelo
