// nelo-speech on the Linux platform as an operating system of the older generation runs it:
// start-up sees version 15.0.0 and builds the legacy session, which dictates through the older
// recogniser interface over the same PocketSphinx engine. Built for the tests only, so that the
// end-to-end tests drive both sessions on real audio; never installed.
#include "app/startup.h"
#include "platform/platform.h"

namespace {

class OlderSystem : public nelo::Platform {
 public:
  explicit OlderSystem(nelo::Platform& system) : system_(system) {}

  nelo::OperatingSystemVersion operatingSystemVersion() override { return {15, 0, 0}; }
  std::optional<std::string> currentLocaleIdentifier() override {
    return system_.currentLocaleIdentifier();
  }
  nelo::WallClock& wallClock() override { return system_.wallClock(); }
  nelo::MicrophonePermission& microphonePermission() override {
    return system_.microphonePermission();
  }
  nelo::AudioHardware& audioHardware() override { return system_.audioHardware(); }
  std::unique_ptr<nelo::AudioEngine> makeAudioEngine() override {
    return system_.makeAudioEngine();
  }
  std::unique_ptr<nelo::AudioConverter> makeAudioConverter(const nelo::AudioFormat& from,
                                                           const nelo::AudioFormat& to) override {
    return system_.makeAudioConverter(from, to);
  }
  nelo::SpeechTranscription& speechTranscription() override {
    return system_.speechTranscription();
  }
  nelo::SpeechRecognition& speechRecognition() override { return system_.speechRecognition(); }

 private:
  nelo::Platform& system_;
};

}  // namespace

int main(int argc, char** argv) {
  // Both live as long as the process, which never returns from here.
  static auto linuxPlatform = nelo::makePlatform();
  static OlderSystem platform(*linuxPlatform);
  nelo::runProcess(argc, argv, platform);
}
