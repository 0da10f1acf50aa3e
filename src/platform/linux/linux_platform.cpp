#include <chrono>
#include <cstdlib>

#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"
#include "platform/linux/pulse/pulse_audio.h"
#include "platform/linux/pulse/pulse_client.h"
#include "platform/platform.h"
#include "platform/soxr/soxr_converter.h"

namespace nelo {

namespace {

// The user's locale from the POSIX settings: LC_ALL, then LC_MESSAGES, then LANG, skipping
// empty values; none when nothing is set.
std::optional<std::string> posixLocaleIdentifier() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

// The system clock, which an administrator or NTP may step.
class SystemWallClock : public WallClock {
 public:
  double now() override {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
  }
};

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
