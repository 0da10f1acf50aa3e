// Any scenario the checker accepts can be read by the simulator without an exception: the
// device catalogue, the audio sources, and every answer of both speech services.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sim/scenario_check.h"
#include "platform/sim/sim_audio.h"
#include "platform/sim/sim_audio_source.h"
#include "platform/sim/sim_recognition.h"
#include "platform/sim/sim_transcription.h"

namespace {

// Recordings are opened by path; the fuzzer's paths are not ours to open.
void dropFiles(nelo::sim::Json& value) {
  if (value.is_object()) {
    value.erase("file");
    for (auto& [key, element] : value.items()) dropFiles(element);
  } else if (value.is_array()) {
    for (auto& element : value) dropFiles(element);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nelo;
  using namespace nelo::sim;
  Json document = Json::parse(data, data + size, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return 0;
  if (checkScenario(document)) return 0;
  dropFiles(document);
  try {
    const Scenario scenario{document};
    Journal journal;
    SimDeviceCatalogue catalogue(scenario);
    SimAudioHardware hardware(catalogue);
    for (const auto& device : catalogue.devices) {
      SimAudioSource source(device.audio, device.format);
      if (auto buffer = PcmBuffer::make(device.format, 256)) source.fill(*buffer);
    }
    SimAudioEngine engine(scenario, catalogue, journal);
    (void)engine.inputNode().outputFormat(0);

    SimTranscription transcription(scenario, journal);
    for (const auto& tag : {"en-US", "de-DE", ""}) (void)transcription.supportedLocale({tag});
    const auto transcriber = transcription.makeTranscriber({"en-US"}, {true});
    const TranscriberModules modules{transcriber};
    (void)transcription.assetStatus(modules);
    (void)transcription.assetInstallationRequest(modules);
    (void)transcription.reserve({"en-US"});
    (void)transcription.bestAvailableAudioFormat(modules);
    (void)transcription.supportedLocales();
    (void)transcription.installedLocales();

    SimRecognition recognition(scenario, journal);
    (void)recognition.authorizationStatus();
    for (const auto& locale : recognition.supportedLocales()) {
      if (auto recognizer = recognition.makeRecognizer(locale)) {
        (void)recognizer->isAvailable();
        (void)recognizer->supportsOnDeviceRecognition();
      }
    }
  } catch (const std::exception&) {
    abort();  // the checker let through something the simulator cannot read
  }
  return 0;
}
