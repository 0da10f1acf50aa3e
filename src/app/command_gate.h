#pragma once

#include "base/mutex.h"

namespace nelo {

// Decides, in the order the commands arrive, which ones reach the session: only the first start,
// and nothing at all once a stop or a cancel has been let through. Deciding before the operation's
// task starts matters: hosts often send "stop" and close their input at once, and the cancel that
// the end of input brings must not overtake the stop on another thread and lose the transcript.
class CommandGate {
 public:
  // True for the first start, unless the dictation is already ending.
  bool claimStart() {
    MutexLock guard(mutex_);
    if (started_ || ending_) return false;
    started_ = true;
    return true;
  }

  // True for the first stop or cancel.
  bool claimEnd() {
    MutexLock guard(mutex_);
    if (ending_) return false;
    ending_ = true;
    return true;
  }

 private:
  Mutex mutex_;
  bool started_ GUARDED_BY(mutex_) = false;
  bool ending_ GUARDED_BY(mutex_) = false;
};

}  // namespace nelo
