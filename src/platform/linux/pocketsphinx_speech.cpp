/*
 * Builds the transcriber interface with the default model roots and a mean cache, leaving the
 * other analyzer settings at their defaults. The older recogniser interface is answered by an
 * object that reports authorization as granted but offers no locales and returns null recognizers
 * and requests, so its callers must test for null.
 */
#include "platform/linux/pocketsphinx_speech.h"

#include "platform/linux/pocketsphinx_mean_cache.h"
#include "platform/linux/pocketsphinx_transcription.h"

namespace nelo {

namespace {

// The older recogniser interface is not served yet: it supports no language.
class NoRecognition : public SpeechRecognition {
 public:
  // The handler runs inside this call, before it returns.
  void requestAuthorization(std::function<void(int)> handler) override {
    handler(kSpeechAuthorized);
  }
  int authorizationStatus() override { return kSpeechAuthorized; }
  std::vector<Locale> supportedLocales() override { return {}; }
  std::shared_ptr<SpeechRecognizer> makeRecognizer(const Locale&) override { return nullptr; }
  std::shared_ptr<SpeechAudioBufferRecognitionRequest> makeRequest() override { return nullptr; }
};

}  // namespace

std::unique_ptr<SpeechTranscription> makePocketSphinxTranscription() {
  AnalyzerSettings settings;
  settings.meanCache = CepstralMeanCache::defaultDirectory();
  return makePocketSphinxTranscription(defaultModelRoots(), std::move(settings));
}

std::unique_ptr<SpeechRecognition> makePocketSphinxRecognition() {
  return std::make_unique<NoRecognition>();
}

}  // namespace nelo
