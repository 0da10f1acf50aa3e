#pragma once

#include "platform/sim/scenario.h"
#include "platform/speech_recognition.h"

namespace nelo::sim {

// The older recogniser interface as the scenario's "recognizer" section describes it: the
// authorisation answer, a recogniser per language, and a timeline of results and errors
// anchored on the task's creation, endAudio() and cancel().
class SimRecognition : public SpeechRecognition {
 public:
  SimRecognition(const Scenario& scenario, Journal& journal);

  void requestAuthorization(std::function<void(int status)> handler) override;
  int authorizationStatus() override;
  std::vector<Locale> supportedLocales() override;
  std::shared_ptr<SpeechRecognizer> makeRecognizer(const Locale& locale) override;
  std::shared_ptr<SpeechAudioBufferRecognitionRequest> makeRequest() override;

 private:
  const Json section_;
  Journal& journal_;
};

}  // namespace nelo::sim
