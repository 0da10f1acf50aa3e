/*
 * Answers device queries from a list read out of the scenario, and plays a device's sound into a
 * tap on a capture thread. The catalogue is built once; the hardware and the engine keep
 * references to it, so it has to outlive both. start() copies the chosen device and the tap's
 * format for capture(), which makes, paces and delivers buffers until stop() or the end of the
 * source. start() and stop() hold runMutex_ and take the device, tap or wake mutex inside it, so
 * code holding one of those must not ask for runMutex_.
 */
#include "platform/sim/sim_audio.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "platform/audio_properties.h"
#include "platform/sim/sim_audio_source.h"
#include "platform/sim/timeline.h"
#include "platform/tap_check.h"

namespace nelo::sim {

namespace {

// Core Audio's own four-character error codes. kUnknownProperty also answers a query that the
// scenario makes fail.
constexpr OSStatus kBadObject = OSStatus(fourCharCode("!obj"));
constexpr OSStatus kUnknownProperty = OSStatus(fourCharCode("who?"));
constexpr OSStatus kBadDevice = OSStatus(fourCharCode("!dev"));

// Each missing key takes its default, and a sample format other than "int16" becomes float32:
// {"channels": 2} gives 48000 Hz, two channels, float32.
AudioFormat formatOf(const Json& format) {
  AudioFormat result;
  result.sampleRate = format.value("sampleRate", 48000.0);
  result.channelCount = format.value("channels", 1u);
  result.sampleFormat = format.value("sampleFormat", std::string("float32")) == "int16"
                            ? SampleFormat::int16
                            : SampleFormat::float32;
  return result;
}

// Keeps an absent key apart from a null one: for device 7, no "uid" at all gives "sim-device-7",
// while "uid": null gives no string.
std::optional<std::string> optionalString(const Json& object, const char* key,
                                          const std::string& fallback) {
  const auto found = object.find(key);
  if (found == object.end()) return fallback;
  if (found->is_string()) return found->get<std::string>();
  return std::nullopt;  // null: the device hands back no string
}

Json journalFormat(const AudioFormat& format) {
  return {{"sampleRate", format.sampleRate},
          {"channels", format.channelCount},
          {"sampleFormat", format.sampleFormat == SampleFormat::int16 ? "int16" : "float32"}};
}

}  // namespace

SimDeviceCatalogue::SimDeviceCatalogue(const Scenario& scenario) {
  const Json& doc = scenario.document;
  // Without a device list the machine has one microphone, its default input.
  const bool listed = doc.contains("devices");
  // An empty "devices" list stays empty and describes a machine without microphones; the built-in
  // device steps in when the key is absent.
  const Json entries =
      listed ? doc.value("devices", Json::array())
             : Json::array({{{"id", 1}, {"uid", "sim-mic"}, {"name", "Simulated microphone"}}});
  if (!listed) defaultDevice = 1;
  for (const auto& entry : entries) {
    SimDevice device;
    device.id = entry.value("id", 0u);
    const std::string fallback = "sim-device-" + std::to_string(device.id);
    device.uid = optionalString(entry, "uid", fallback);
    device.name = optionalString(entry, "name", fallback);
    device.inputStreams = entry.value("inputStreams", true);
    const auto hidden = entry.find("hidden");
    // A number is kept as written, so the property can report values other than the 0 and 1 that a
    // boolean gives.
    if (hidden != entry.end()) {
      device.hidden =
          hidden->is_boolean() ? uint32_t(hidden->get<bool>()) : hidden->get<uint32_t>();
    }
    for (const auto& query : entry.value("failing", Json::array())) device.failing.insert(query);
    device.format = formatOf(entry.value("format", Json::object()));
    device.audio = entry.value("audio", doc.value("audio", Json::object()));
    devices.push_back(std::move(device));
  }
  // The number is not checked against the list here: the hardware reports it as it stands, while
  // the engine adopts it only if find() knows it.
  if (const auto found = doc.find("defaultDevice"); found != doc.end() && found->is_number()) {
    defaultDevice = found->get<AudioObjectID>();
  }
  const Json hardware = doc.value("hardware", Json::object());
  for (const auto& query : hardware.value("failing", Json::array())) failing.insert(query);
  extraSlots = hardware.value("extraSlots", 0u);
}

// The first entry wins when two share an id. The pointer leads into `devices`, so it holds only as
// long as that vector is unchanged.
const SimDevice* SimDeviceCatalogue::find(AudioObjectID id) const {
  for (const auto& device : devices) {
    if (device.id == id) return &device;
  }
  return nullptr;
}

OSStatus SimAudioHardware::getPropertyDataSize(AudioObjectID object,
                                               const AudioObjectPropertyAddress& address,
                                               uint32_t& dataSize) {
  if (object == kAudioObjectSystemObject && address.mSelector == kAudioHardwarePropertyDevices) {
    if (catalogue_.failing.count("deviceListSize")) return kUnknownProperty;
    // With two devices and one extra slot this announces 3 * 4 = 12 bytes, while getPropertyData
    // fills 8 and says so. A caller has to trust the size returned with the data, not this one.
    dataSize =
        uint32_t((catalogue_.devices.size() + catalogue_.extraSlots) * sizeof(AudioObjectID));
    return 0;
  }
  const SimDevice* device = catalogue_.find(object);
  if (device == nullptr) return kBadObject;
  if (address.mSelector == kAudioDevicePropertyStreams &&
      address.mScope == kAudioObjectPropertyScopeInput) {
    if (device->failing.count("streams")) return kUnknownProperty;
    // Zero or not zero is the whole answer: getPropertyData has no branch that would list the
    // streams.
    dataSize = device->inputStreams ? 8 : 0;
    return 0;
  }
  return kUnknownProperty;
}

// `dataSize` comes in as the room in `data` and goes out as the bytes written; on failure neither
// is touched.
OSStatus SimAudioHardware::getPropertyData(AudioObjectID object,
                                           const AudioObjectPropertyAddress& address,
                                           uint32_t& dataSize, void* data) {
  if (object == kAudioObjectSystemObject) {
    if (address.mSelector == kAudioHardwarePropertyDevices) {
      if (catalogue_.failing.count("deviceList")) return kUnknownProperty;
      // Takes the smaller of the caller's room and the list: a 12-byte buffer and two devices give
      // min(3, 2) = 2 ids, and a 4-byte buffer gets the first id alone.
      const size_t slots =
          std::min<size_t>(dataSize / sizeof(AudioObjectID), catalogue_.devices.size());
      auto* ids = static_cast<AudioObjectID*>(data);
      for (size_t i = 0; i < slots; ++i) ids[i] = catalogue_.devices[i].id;
      dataSize = uint32_t(slots * sizeof(AudioObjectID));
      return 0;
    }
    if (address.mSelector == kAudioHardwarePropertyDefaultInputDevice) {
      if (catalogue_.failing.count("defaultDevice") || dataSize < sizeof(AudioObjectID)) {
        return kUnknownProperty;
      }
      // Having no default is a success that yields kAudioObjectUnknown, so a caller must look at
      // the id as well as the status.
      const AudioObjectID id = catalogue_.defaultDevice.value_or(kAudioObjectUnknown);
      std::memcpy(data, &id, sizeof id);
      dataSize = sizeof id;
      return 0;
    }
    // Otherwise a device query: a device may carry the system object's number.
  }
  const SimDevice* device = catalogue_.find(object);
  if (device == nullptr) return kBadObject;
  if (address.mSelector == kAudioDevicePropertyIsHidden && dataSize >= sizeof(uint32_t)) {
    if (device->failing.count("hidden")) return kUnknownProperty;
    std::memcpy(data, &device->hidden, sizeof device->hidden);
    dataSize = sizeof device->hidden;
    return 0;
  }
  return kUnknownProperty;
}

// Status 0 does not promise a string: a null "uid" or "name" in the scenario leaves `value` empty.
// On failure `value` keeps what it held.
OSStatus SimAudioHardware::getStringPropertyData(AudioObjectID object,
                                                 const AudioObjectPropertyAddress& address,
                                                 std::optional<std::string>& value) {
  const SimDevice* device = catalogue_.find(object);
  if (device == nullptr) return kBadObject;
  if (address.mSelector == kAudioDevicePropertyDeviceUID) {
    if (device->failing.count("uid")) return kUnknownProperty;
    value = device->uid;
    return 0;
  }
  if (address.mSelector == kAudioObjectPropertyName) {
    if (device->failing.count("name")) return kUnknownProperty;
    value = device->name;
    return 0;
  }
  return kUnknownProperty;
}

SimAudioEngine::SimAudioEngine(const Scenario& scenario, const SimDeviceCatalogue& catalogue,
                               Journal& journal)
    : engineSection_(scenario.section("engine")),
      audio_(scenario.section("audio")),
      catalogue_(catalogue),
      journal_(journal) {
  // A default that is not in the catalogue leaves current_ empty, and start() then fails until
  // setProperty() selects a device.
  if (catalogue.defaultDevice && catalogue.find(*catalogue.defaultDevice)) {
    current_ = catalogue.defaultDevice;
  }
}

// A std::thread destroyed while joinable ends the process, so the capture thread is joined here
// first.
SimAudioEngine::~SimAudioEngine() {
  stop();
}

// A zero rate and zero channels mean there is no input to tap. The answer follows the selected
// device, even while capture still runs on an earlier one.
AudioFormat SimAudioEngine::outputFormat(uint32_t bus) {
  if (bus != 0) return AudioFormat{0, 0, SampleFormat::float32};  // the node has one bus
  MutexLock guard(deviceMutex_);
  const SimDevice* device = current_ ? catalogue_.find(*current_) : nullptr;
  if (device == nullptr) return AudioFormat{0, 0, SampleFormat::float32};
  return device->format;
}

void SimAudioEngine::installTap(uint32_t bus, uint32_t bufferSize, const AudioFormat& format,
                                TapBlock block) {
  journal_.record("installTap",
                  {{"bus", bus}, {"bufferSize", bufferSize}, {"format", journalFormat(format)}});
  if (bus != 0) return;
  auto installed = std::make_shared<TapBlock>(std::move(block));
  // Declared before the guard and so destroyed after it: the replaced block is let go with
  // tapMutex_ free. A call already under way is not waited for; the capture thread's own reference
  // keeps that block alive.
  std::shared_ptr<TapBlock> previous;
  MutexLock guard(tapMutex_);
  previous = std::exchange(tap_, std::move(installed));
  tapFormat_ = format;
  // The scenario's size beats the requested one: 1024 asked for and "bufferFrames": 480 gives 480.
  // start() reads this once, so a tap installed during capture gets buffers of the running size.
  tapFrames_ = engineSection_.value("bufferFrames", bufferSize > 0 ? bufferSize : 4096u);
}

// Once this returns, the removed block is not running and will not be called again. Called from
// inside the tap it would wait for its own caller to finish, hence the check.
void SimAudioEngine::removeTap(uint32_t bus) {
  checkNotInsideTap("removeTap");
  if (bus != 0) return;
  // The block dies outside the lock, in case what it holds calls back into the node.
  std::shared_ptr<TapBlock> removed;
  MutexLock guard(tapMutex_);
  // Cleared before the wait, so that the capture thread cannot begin another call with this block.
  removed = std::move(tap_);
  tap_ = nullptr;
  while (calling_) guard.wait(callEnded_);
  // The frame count runs over the engine's whole life; a new tap or a restart does not reset it.
  journal_.record("removeTap", {{"bus", bus}, {"frames", tapped_}});
}

AudioUnit* SimAudioEngine::audioUnit() {
  return engineSection_.value("audioUnit", true) ? static_cast<AudioUnit*>(this) : nullptr;
}

OSStatus SimAudioEngine::setProperty(uint32_t property, uint32_t scope, uint32_t element,
                                     const void* data, uint32_t dataSize) {
  AudioObjectID id = 0;
  if (dataSize == sizeof id) std::memcpy(&id, data, sizeof id);
  // The scripted status is the starting point. A wrong property, scope, element or size replaces
  // it, and the device is examined only if it is still 0, so a scripted failure shows even for an
  // unknown id.
  OSStatus status = engineSection_.value("selectStatus", 0);
  if (property != kAudioOutputUnitProperty_CurrentDevice || scope != kAudioUnitScope_Global ||
      element != 0 || dataSize != sizeof id) {
    status = kUnknownProperty;
  } else if (const SimDevice* device = catalogue_.find(id);
             status == 0 && (device == nullptr || !device->inputStreams)) {
    // Nothing to capture from, as PulseAudio refuses a monitor.
    status = kBadDevice;
  }
  if (status == 0) {
    // outputFormat() follows the new device at once, but a running capture has its own copy and
    // changes over at the next start(). A failed selection keeps the previous device.
    MutexLock guard(deviceMutex_);
    current_ = id;
  }
  journal_.record("selectDevice", {{"id", id}, {"status", status}});
  return status;
}

void SimAudioEngine::prepare() {
  journal_.record("prepare");
  pauseInside(engineSection_.value("prepareMs", 0.0), "prepare", journal_);
}

MaybeError SimAudioEngine::start() {
  journal_.record("start");
  // Before anything else: a stop that lands meanwhile finds nothing running yet.
  pauseInside(engineSection_.value("startMs", 0.0), "start", journal_);
  if (const auto error = engineSection_.find("startError");
      error != engineSection_.end() && error->is_string()) {
    return PlatformError{error->get<std::string>(), "sim", 1};
  }
  MutexLock guard(runMutex_);
  // A second start is a success that does nothing. Only stop() clears running_, and it joins the
  // thread before releasing runMutex_, so past this line captureThread_ is free to be assigned.
  // After a source has run out, stop() has to come before a new start.
  if (running_) return std::nullopt;
  std::optional<SimDevice> device;
  {
    MutexLock deviceGuard(deviceMutex_);
    if (const SimDevice* found = current_ ? catalogue_.find(*current_) : nullptr) device = *found;
  }
  if (!device) return PlatformError{"the input device is not available", "sim", 2};
  AudioFormat format;
  uint32_t frames;
  {
    MutexLock tapGuard(tapMutex_);
    // The source renders straight into the tap's format, say 16000 Hz on a 48000 Hz device.
    // Without a tap the device's format is used and the sound plays on unheard.
    format = tap_ ? tapFormat_ : device->format;
    frames = tapFrames_;
  }
  running_ = true;
  captureThread_ = std::thread(
      [this, captured = *device, format, frames] { capture(captured, format, frames); });
  return std::nullopt;
}

void SimAudioEngine::stop() {
  checkNotInsideTap("stop");
  MutexLock guard(runMutex_);
  {
    // The flag changes under wakeMutex_ because capture() tests it and begins to wait under the
    // same lock. Otherwise the notification could fall between the two and be lost, and the join
    // would last until the buffer was due.
    MutexLock wakeGuard(wakeMutex_);
    running_ = false;
  }
  wake_.notify_all();
  // A repeated stop, or one without a start, finds no thread and records nothing. A thread whose
  // source ran out is still joinable and is recorded as usual.
  if (captureThread_.joinable()) {
    captureThread_.join();
    journal_.record("stop");
    // Capture has ended; a real server may still take a while to tear its stream down.
    sleepMs(engineSection_.value("stopMs", 0.0));
  }
}

void SimAudioEngine::capture(const SimDevice device, AudioFormat format, uint32_t frames) {
  // start() has already reported success by now; an unusable format just means that no buffer
  // arrives.
  if (format.sampleRate <= 0 || format.channelCount == 0 || frames == 0) return;
  SimAudioSource source(device.audio, format);
  const auto origin = std::chrono::steady_clock::now();
  uint64_t delivered = 0;
  while (running_) {
    auto buffer = PcmBuffer::make(format, frames);
    if (!source.fill(*buffer)) return;  // the microphone went away: capture just ends
    const AudioTime when{delivered};    // the buffer's first frame, counted from the start
    // Buffers that no tap takes count too, so a tap installed late sees its first `when` above
    // zero.
    delivered += buffer->frameLength();
    // Due times are measured from `origin`, not from the previous buffer, so lateness does not add
    // up. At 48000 Hz, 4800-frame buffers and speed 2, they fall at 0.05 s, 0.10 s and so on.
    // Speed 0 skips the wait.
    if (source.speed() > 0) {
      // A buffer is delivered once its last frame has been "spoken".
      const double seconds = double(delivered) / format.sampleRate / source.speed();
      const auto due = origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(seconds));
      MutexLock wakeLock(wakeMutex_);
      // A wakeup before `due` with running_ still set goes back to waiting. After a stop the
      // buffer in hand is dropped.
      while (running_ && wakeLock.waitUntil(wake_, due)) {
      }
      if (!running_) return;
    }
    std::shared_ptr<TapBlock> tap;
    {
      MutexLock guard(tapMutex_);
      // A tap only ever sees buffers in the format it was installed with: one installed while
      // capture runs in another format waits for the next start.
      if (!tap_ || !running_ || !(format == tapFormat_)) continue;
      tapped_ += buffer->frameLength();
      // The block is taken and calling_ set under one lock, so removeTap() either clears tap_
      // first or sees the call and waits for it.
      tap = tap_;
      calling_ = true;
    }
    {
      TapCallScope inside;
      (*tap)(buffer, when);
    }
    // The remover, once answered, holds the last reference: the tap ends on its thread.
    tap.reset();
    MutexLock guard(tapMutex_);
    calling_ = false;
    callEnded_.notify_all();
  }
}

}  // namespace nelo::sim
