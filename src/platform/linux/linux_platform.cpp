#include "platform/soxr/soxr_converter.h"
#include "platform/linux/linux_system.h"
#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"
#include "platform/linux/pulse/pulse_audio.h"
#include "platform/linux/pulse/pulse_client.h"
#include "platform/platform.h"

namespace nelo {

namespace {

class LinuxPlatform : public Platform {
 public:
  // Our Linux recognition offers the transcriber interface, which belongs to the newer
  // generation, so dictations run on the analyzer session.
  OperatingSystemVersion operatingSystemVersion() override { return {26, 0, 0}; }
  std::optional<std::string> currentLocaleIdentifier() override { return posixLocaleIdentifier(); }
  WallClock& wallClock() override { return clock_; }
  MicrophonePermission& microphonePermission() override { return *microphone_; }
  AudioHardware& audioHardware() override { return *hardware_; }
  std::unique_ptr<AudioEngine> makeAudioEngine() override { return makePulseAudioEngine(); }
  std::unique_ptr<AudioConverter> makeAudioConverter(const AudioFormat& from,
                                                     const AudioFormat& to) override {
    return SoxrConverter::make(from, to);
  }
  SpeechTranscription& speechTranscription() override { return *transcription_; }
  SpeechRecognition& speechRecognition() override { return *recognition_; }

 private:
  SystemWallClock clock_;
  std::shared_ptr<PulseClient> pulse_ = std::make_shared<PulseClient>();
  std::unique_ptr<MicrophonePermission> microphone_ = makePulseMicrophonePermission(pulse_);
  std::unique_ptr<AudioHardware> hardware_ = makePulseAudioHardware(pulse_);
  std::unique_ptr<SpeechTranscription> transcription_ = makePocketSphinxTranscription();
  std::unique_ptr<SpeechRecognition> recognition_ = makePocketSphinxRecognition();
};

}  // namespace

std::unique_ptr<Platform> makePlatform() {
  return std::make_unique<LinuxPlatform>();
}

}  // namespace nelo
