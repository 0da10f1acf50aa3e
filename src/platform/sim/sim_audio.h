#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "platform/audio_engine.h"
#include "platform/audio_hardware.h"
#include "platform/sim/scenario.h"

namespace nelo::sim {

// One device of the scenario's "devices" list.
struct SimDevice {
  AudioObjectID id = 0;
  std::optional<std::string> uid;
  std::optional<std::string> name;
  bool inputStreams = true;
  uint32_t hidden = 0;
  std::set<std::string> failing;  // queries that fail: "streams", "hidden", "uid", "name"
  AudioFormat format{48000, 1, SampleFormat::float32};
  Json audio;  // this device's sound; the scenario's "audio" when absent
};

// The devices, the default input and the system-wide query failures of a scenario.
struct SimDeviceCatalogue {
  explicit SimDeviceCatalogue(const Scenario& scenario);
  const SimDevice* find(AudioObjectID id) const;

  std::vector<SimDevice> devices;
  std::optional<AudioObjectID> defaultDevice;
  std::set<std::string> failing;  // "deviceListSize", "deviceList", "defaultDevice"
  uint32_t extraSlots = 0;        // slots the device list announces but leaves unfilled
};

class SimAudioHardware : public AudioHardware {
 public:
  explicit SimAudioHardware(const SimDeviceCatalogue& catalogue) : catalogue_(catalogue) {}

  OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                               uint32_t& dataSize) override;
  OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                           uint32_t& dataSize, void* data) override;
  OSStatus getStringPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                 std::optional<std::string>& value) override;

 private:
  const SimDeviceCatalogue& catalogue_;
};

// A capture engine whose microphone plays the scenario's audio at a real-time pace on a capture
// thread of its own.
class SimAudioEngine : public AudioEngine, private AudioInputNode, private AudioUnit {
 public:
  SimAudioEngine(const Scenario& scenario, const SimDeviceCatalogue& catalogue, Journal& journal);
  ~SimAudioEngine() override;

  AudioInputNode& inputNode() override { return *this; }
  void prepare() override;
  MaybeError start() override;
  void stop() override;

 private:
  AudioFormat outputFormat(uint32_t bus) override;
  void installTap(uint32_t bus, uint32_t bufferSize, const AudioFormat& format,
                  TapBlock block) override;
  void removeTap(uint32_t bus) override;
  AudioUnit* audioUnit() override;
  OSStatus setProperty(uint32_t property, uint32_t scope, uint32_t element, const void* data,
                       uint32_t dataSize) override;

  void capture(const SimDevice device, AudioFormat format, uint32_t frames);

  const Json engineSection_;
  const Json audio_;
  const SimDeviceCatalogue& catalogue_;
  Journal& journal_;

  Mutex deviceMutex_;
  std::optional<AudioObjectID> current_ GUARDED_BY(deviceMutex_);

  // Guards the tap and whether it is being called. Not held across the call: a tap slower than
  // the scenario's audio would have the capture thread take it again at once after every call,
  // and removeTap could starve behind it. removeTap clears the tap and waits for the call in
  // progress to end instead.
  Mutex tapMutex_;
  std::condition_variable callEnded_;
  std::shared_ptr<TapBlock> tap_ GUARDED_BY(tapMutex_);
  bool calling_ GUARDED_BY(tapMutex_) = false;
  AudioFormat tapFormat_ GUARDED_BY(tapMutex_);
  uint32_t tapFrames_ GUARDED_BY(tapMutex_) = 4096;
  uint64_t tapped_ GUARDED_BY(tapMutex_) = 0;  // frames handed to the tap so far

  Mutex runMutex_;
  std::thread captureThread_ GUARDED_BY(runMutex_);
  std::atomic<bool> running_{false};
  // Wakes a capture thread that waits for its next buffer to be "spoken" when stop comes, so that
  // stop returns at once, as a real recording ends, not a buffer's length later.
  Mutex wakeMutex_;
  std::condition_variable wake_;
};

}  // namespace nelo::sim
