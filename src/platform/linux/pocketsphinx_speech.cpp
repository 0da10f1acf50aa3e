#include "platform/linux/pocketsphinx_speech.h"

// Placeholder until the PocketSphinx adapter lands: no language is supported.
namespace nelo {

namespace {

class NoTranscription : public SpeechTranscription {
 public:
  std::optional<Locale> supportedLocale(const Locale&) override { return std::nullopt; }
  std::shared_ptr<SpeechTranscriber> makeTranscriber(const Locale&,
                                                     const TranscriberReportingOptions&) override {
    return nullptr;
  }
  AssetStatus assetStatus(const TranscriberModules&) override { return AssetStatus::unsupported; }
  Expected<std::shared_ptr<AssetInstallationRequest>> assetInstallationRequest(
      const TranscriberModules&) override {
    return std::shared_ptr<AssetInstallationRequest>();
  }
  Expected<bool> reserve(const Locale&) override { return false; }
  std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const TranscriberModules&) override {
    return nullptr;
  }
  std::optional<AudioFormat> bestAvailableAudioFormat(const TranscriberModules&) override {
    return std::nullopt;
  }
  std::vector<Locale> supportedLocales() override { return {}; }
  std::vector<Locale> installedLocales() override { return {}; }
};

class NoRecognition : public SpeechRecognition {
 public:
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
  return std::make_unique<NoTranscription>();
}
std::unique_ptr<SpeechRecognition> makePocketSphinxRecognition() {
  return std::make_unique<NoRecognition>();
}

}  // namespace nelo
