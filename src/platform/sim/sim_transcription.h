#pragma once

#include "platform/sim/scenario.h"
#include "platform/speech_transcription.h"

namespace nelo::sim {

// The analyzer/transcriber interface as the scenario's "transcriber" section describes it:
// which languages it offers, whether a model has to be downloaded and how that goes, and a
// timeline of results anchored on the analyzer's start, finalize and cancel.
class SimTranscription : public SpeechTranscription {
 public:
  SimTranscription(const Scenario& scenario, Journal& journal);

  std::optional<Locale> supportedLocale(const Locale& equivalentTo) override;
  std::shared_ptr<SpeechTranscriber> makeTranscriber(
      const Locale& locale, const TranscriberReportingOptions& reportingOptions) override;
  AssetStatus assetStatus(const TranscriberModules& modules) override;
  Expected<std::shared_ptr<AssetInstallationRequest>> assetInstallationRequest(
      const TranscriberModules& modules) override;
  Expected<bool> reserve(const Locale& locale) override;
  std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const TranscriberModules& modules) override;
  std::optional<AudioFormat> bestAvailableAudioFormat(const TranscriberModules& modules) override;
  std::vector<Locale> supportedLocales() override;
  std::vector<Locale> installedLocales() override;

 private:
  const Json section_;
  Journal& journal_;
};

}  // namespace nelo::sim
