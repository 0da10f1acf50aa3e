#pragma once

#include <mutex>

namespace nelo {

// Decides which commands a session acts on when they cross: only the first start, and nothing at
// all once a stop or a cancel has begun. Hosts often send "stop" and close their input at once;
// without this the cancel that the end of input brings could race the stop and lose the text.
class CommandGate {
 public:
  // True for the first start, unless the dictation is already ending.
  bool claimStart() {
    std::lock_guard guard(mutex_);
    if (started_ || ending_) return false;
    started_ = true;
    return true;
  }

  // True for the first stop or cancel.
  bool claimEnd() {
    std::lock_guard guard(mutex_);
    if (ending_) return false;
    ending_ = true;
    return true;
  }

 private:
  std::mutex mutex_;  // guards started_ and ending_
  bool started_ = false;
  bool ending_ = false;
};

}  // namespace nelo
