#pragma once

#include "base/mutex.h"

namespace nelo {

// Runs an action at most once over the object's life, whichever thread comes first. A caller
// that arrives while the action runs waits for it to finish, then returns without running its
// own. The action must not call run() on the same object.
class Once {
 public:
  template <class Action>
  void run(Action&& action) {
    MutexLock guard(lock);
    if (!done) {
      done = true;
      action();
    }
  }

 private:
  Mutex lock;
  bool done GUARDED_BY(lock) = false;
};

}  // namespace nelo
