#include "platform/linux/pulse/pulse_input_node.h"

#include <pulse/error.h>

#include <cstring>

#include "platform/audio_properties.h"
#include "platform/linux/pulse/pulse_device_id.h"
#include "platform/tap_check.h"

namespace nelo {

OSStatus PulseSourceUnit::setProperty(uint32_t property, uint32_t /*scope*/, uint32_t /*element*/,
                                      const void* data, uint32_t dataSize) {
  if (property != kAudioOutputUnitProperty_CurrentDevice) return PA_ERR_NOTSUPPORTED;
  AudioObjectID device = kAudioObjectUnknown;
  if (data == nullptr || dataSize != sizeof device) return PA_ERR_INVALID;
  std::memcpy(&device, data, sizeof device);
  if (device == kAudioObjectUnknown) return PA_ERR_NOENTITY;
  // Asked before chosenMutex_ is taken, so chosen() never waits for the server; identifier 1 looks
  // up source index 0.
  const auto source = sourceByIndex(client_, sourceIndexOfDevice(device));
  if (!source.ok()) return source.error().code;
  if (source.value().isMonitor) return PA_ERR_NOTSUPPORTED;
  MutexLock lock(chosenMutex_);
  // By name: the capture then follows that source and nothing else.
  chosen_ = source.value().name;
  return 0;
}

std::string PulseSourceUnit::chosen() {
  MutexLock lock(chosenMutex_);
  return chosen_;
}

AudioFormat nativeFormatOf(const PulseSource& source) {
  return {double(source.sampleSpec.rate), source.sampleSpec.channels, SampleFormat::float32};
}

AudioFormat PulseInputNode::outputFormat(uint32_t bus) {
  if (bus != 0) return {};
  const auto chosen = source();
  if (!chosen.ok()) return {};
  return nativeFormatOf(chosen.value());
}

void PulseInputNode::installTap(uint32_t bus, uint32_t bufferSize, const AudioFormat& format,
                                TapBlock block) {
  if (bus != 0) return;
  auto installed = std::make_shared<TapBlock>(std::move(block));
  std::shared_ptr<TapBlock> previous;
  {
    MutexLock lock(tapMutex_);
    previous = std::exchange(tap_, std::move(installed));
    tapRequest_ = {format, bufferSize};
  }
}

void PulseInputNode::removeTap(uint32_t bus) {
  checkNotInsideTap("removeTap");
  if (bus != 0) return;
  std::shared_ptr<TapBlock> removed;
  {
    MutexLock lock(tapMutex_);
    removed = std::move(tap_);
    tap_ = nullptr;
    while (calling_) lock.wait(callEnded_);
  }
  // `removed` dies here, outside the lock, in case what it holds calls back into the node.
}

std::optional<TapRequest> PulseInputNode::tapRequest() {
  MutexLock lock(tapMutex_);
  if (!tap_) return std::nullopt;
  return tapRequest_;
}

void PulseInputNode::deliver(std::shared_ptr<const PcmBuffer> buffer, AudioTime when) {
  std::shared_ptr<TapBlock> tap;
  {
    MutexLock lock(tapMutex_);
    // A tap only ever sees buffers in the format it was installed with.
    if (!tap_ || !(buffer->format() == tapRequest_.format)) return;
    tap = tap_;
    calling_ = true;
  }
  {
    TapCallScope inside;
    (*tap)(std::move(buffer), when);
  }
  // Let go of the tap before the remover is answered: it then holds the last reference, and
  // the tap ends its life on its thread, outside the lock.
  tap.reset();
  MutexLock lock(tapMutex_);
  calling_ = false;
  callEnded_.notify_all();
}

}  // namespace nelo
