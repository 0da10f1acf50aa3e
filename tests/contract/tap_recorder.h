#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_engine.h"

namespace nelo::test {

// A tap that keeps every buffer it is handed and checks the tap contract as it goes: calls
// never overlap, and each time stamp follows on from the frames before it.
class TapRecorder {
 public:
  TapBlock block();

  // Waits until at least `frames` frames have arrived; false when they never do (the bound only
  // catches a capture that stalled).
  bool waitForFrames(uint64_t frames, std::chrono::seconds bound = std::chrono::seconds(20));
  uint64_t frames();
  uint64_t calls();
  std::vector<std::shared_ptr<const PcmBuffer>> buffers();

  int overlappingCalls() const { return overlapping_.load(); }
  int misplacedTimestamps() const { return misplaced_.load(); }
  // Whether any call ran on the given thread.
  bool calledOn(std::thread::id thread);

 private:
  void record(std::shared_ptr<const PcmBuffer> buffer, AudioTime when);

  std::atomic<bool> inCall_{false};
  std::atomic<int> overlapping_{0};
  std::atomic<int> misplaced_{0};
  std::mutex mutex_;  // guards the fields below
  std::condition_variable arrived_;
  std::vector<std::shared_ptr<const PcmBuffer>> buffers_;
  std::vector<std::thread::id> threads_;
  uint64_t frames_ = 0;
};

}  // namespace nelo::test
