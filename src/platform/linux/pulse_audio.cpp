/*
 * Implements the audio interfaces with objects that touch no hardware: permission is granted at
 * once, so a caller gets past that step, while device queries and the engine's start report
 * failure.
 */
#include "platform/linux/pulse_audio.h"

// Placeholder until the PulseAudio adapter lands: no server, no devices, no input.
namespace nelo {

namespace {

class NoMicrophonePermission : public MicrophonePermission {
 public:
  void requestAccess(std::function<void(bool)> handler) override { handler(true); }
  // Stays undetermined even after requestAccess has answered true, since no answer is stored.
  int authorizationStatus() override { return kMicrophoneNotDetermined; }
};

// Queries leave their output arguments as the caller passed them, so after the error status those
// hold no result.
class NoAudioHardware : public AudioHardware {
 public:
  OSStatus getPropertyDataSize(AudioObjectID, const AudioObjectPropertyAddress&,
                               uint32_t&) override {
    return -1;
  }
  OSStatus getPropertyData(AudioObjectID, const AudioObjectPropertyAddress&, uint32_t&,
                           void*) override {
    return -1;
  }
  OSStatus getStringPropertyData(AudioObjectID, const AudioObjectPropertyAddress&,
                                 std::optional<std::string>&) override {
    return -1;
  }
};

class NoInputNode : public AudioInputNode {
 public:
  AudioFormat outputFormat(uint32_t) override { return {}; }
  // The block is dropped and never called.
  void installTap(uint32_t, uint32_t, const AudioFormat&, TapBlock) override {}
  void removeTap(uint32_t) override {}
  AudioUnit* audioUnit() override { return nullptr; }
};

class NoAudioEngine : public AudioEngine {
 public:
  // The node is a member, so the reference dies with the engine.
  AudioInputNode& inputNode() override { return node_; }
  void prepare() override {}
  MaybeError start() override { return PlatformError{"no audio server"}; }
  void stop() override {}

 private:
  NoInputNode node_;
};

}  // namespace

std::unique_ptr<MicrophonePermission> makePulseMicrophonePermission() {
  return std::make_unique<NoMicrophonePermission>();
}
std::unique_ptr<AudioHardware> makePulseAudioHardware() {
  return std::make_unique<NoAudioHardware>();
}
std::unique_ptr<AudioEngine> makePulseAudioEngine() {
  return std::make_unique<NoAudioEngine>();
}

}  // namespace nelo
