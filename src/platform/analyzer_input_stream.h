#pragma once

#include <condition_variable>
#include <deque>
#include <memory>

#include "base/mutex.h"
#include "platform/pcm_buffer.h"

namespace nelo {

// The unbounded stream of audio buffers between the capture thread and the analyzer. The
// producer never waits and nothing is dropped before the end; the consumer blocks until a
// buffer or the end arrives. Stop and cancel finish it, so a buffer yielded after that is
// dropped: no audio from after a stop reaches the analysis. Safe for one producer and any
// number of consumers.
class AnalyzerInputStream {
 public:
  // Appends a buffer; ignored once the stream is finished.
  void yield(std::shared_ptr<const PcmBuffer> buffer) {
    {
      MutexLock lock(mutex_);
      if (finished_) return;
      buffers_.push_back(std::move(buffer));
    }
    ready_.notify_one();
  }

  // Ends the stream: the consumer gets what is queued, then the end.
  void finish() {
    {
      MutexLock lock(mutex_);
      finished_ = true;
    }
    ready_.notify_all();
  }

  // The next buffer, or null at the end of the stream.
  std::shared_ptr<const PcmBuffer> next() {
    MutexLock lock(mutex_);
    while (buffers_.empty() && !finished_) lock.wait(ready_);
    if (buffers_.empty()) return nullptr;
    auto buffer = std::move(buffers_.front());
    buffers_.pop_front();
    return buffer;
  }

 private:
  Mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<const PcmBuffer>> buffers_ GUARDED_BY(mutex_);
  bool finished_ GUARDED_BY(mutex_) = false;
};

}  // namespace nelo
