#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/audio_converter.h"
#include "platform/audio_engine.h"
#include "platform/audio_hardware.h"
#include "platform/microphone_permission.h"
#include "platform/speech_recognition.h"
#include "platform/speech_transcription.h"

namespace nelo {

struct OperatingSystemVersion {
  int majorVersion = 0;
  int minorVersion = 0;
  int patchVersion = 0;

  // The generation that offers the analyzer/transcriber interface.
  bool isAtLeast26() const { return majorVersion >= 26; }
};

// Seconds since the epoch on the wall clock; it may step in either direction.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual double now() = 0;
};

// The only door to the machine: everything the dictation logic needs from the operating system.
// Implementations are safe for concurrent use from any thread, and live for the whole process.
class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  virtual OperatingSystemVersion operatingSystemVersion() = 0;
  // The user's current locale identifier as the system names it (for instance "de_DE.UTF-8"),
  // or none when nothing is set.
  virtual std::optional<std::string> currentLocaleIdentifier() = 0;
  virtual WallClock& wallClock() = 0;
  virtual MicrophonePermission& microphonePermission() = 0;
  virtual AudioHardware& audioHardware() = 0;
  virtual std::unique_ptr<AudioEngine> makeAudioEngine() = 0;
  // A converter between the two formats, or null when they cannot be converted.
  virtual std::unique_ptr<AudioConverter> makeAudioConverter(const AudioFormat& from,
                                                             const AudioFormat& to) = 0;
  virtual SpeechTranscription& speechTranscription() = 0;
  virtual SpeechRecognition& speechRecognition() = 0;
};

// Forwards every call to another platform, so that a test or a test-only executable overrides
// the one call it changes. The wrapped platform must outlive the wrapper.
class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& wrapped) : wrapped_(wrapped) {}

  OperatingSystemVersion operatingSystemVersion() override {
    return wrapped_.operatingSystemVersion();
  }
  std::optional<std::string> currentLocaleIdentifier() override {
    return wrapped_.currentLocaleIdentifier();
  }
  WallClock& wallClock() override { return wrapped_.wallClock(); }
  MicrophonePermission& microphonePermission() override { return wrapped_.microphonePermission(); }
  AudioHardware& audioHardware() override { return wrapped_.audioHardware(); }
  std::unique_ptr<AudioEngine> makeAudioEngine() override { return wrapped_.makeAudioEngine(); }
  std::unique_ptr<AudioConverter> makeAudioConverter(const AudioFormat& from,
                                                     const AudioFormat& to) override {
    return wrapped_.makeAudioConverter(from, to);
  }
  SpeechTranscription& speechTranscription() override { return wrapped_.speechTranscription(); }
  SpeechRecognition& speechRecognition() override { return wrapped_.speechRecognition(); }

 private:
  Platform& wrapped_;
};

// The platform this executable was built with.
std::unique_ptr<Platform> makePlatform();

}  // namespace nelo
