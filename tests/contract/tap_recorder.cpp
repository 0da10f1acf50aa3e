/*
 * Each tap call stores its buffer and thread id and adds to the frame total under one mutex, then
 * wakes whoever blocks in waitForFrames; the readers take the same mutex and return copies. The
 * block from block() holds a plain pointer to the recorder, which must outlive it.
 */
#include "contract/tap_recorder.h"

#include <algorithm>

namespace nelo::test {

TapBlock TapRecorder::block() {
  return [this](std::shared_ptr<const PcmBuffer> buffer, AudioTime when) {
    record(std::move(buffer), when);
  };
}

void TapRecorder::record(std::shared_ptr<const PcmBuffer> buffer, AudioTime when) {
  // Set before the lock is taken, so a call that overlaps is counted instead of just queueing on
  // the mutex.
  if (inCall_.exchange(true)) ++overlapping_;
  {
    std::lock_guard lock(mutex_);
    // The total before this buffer is the stamp it must carry: 0 first, then 512 after two buffers
    // of 256.
    if (when.sampleTime != frames_) ++misplaced_;
    frames_ += buffer->frameLength();
    buffers_.push_back(std::move(buffer));
    threads_.push_back(std::this_thread::get_id());
  }
  arrived_.notify_all();
  inCall_ = false;
}

bool TapRecorder::waitForFrames(uint64_t frames, std::chrono::seconds bound) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, bound, [&] { return frames_ >= frames; });
}

uint64_t TapRecorder::frames() {
  std::lock_guard lock(mutex_);
  return frames_;
}

uint64_t TapRecorder::calls() {
  std::lock_guard lock(mutex_);
  return buffers_.size();
}

std::vector<std::shared_ptr<const PcmBuffer>> TapRecorder::buffers() {
  std::lock_guard lock(mutex_);
  return buffers_;
}

bool TapRecorder::calledOn(std::thread::id thread) {
  std::lock_guard lock(mutex_);
  return std::find(threads_.begin(), threads_.end(), thread) != threads_.end();
}

}  // namespace nelo::test
