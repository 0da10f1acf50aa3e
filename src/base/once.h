#pragma once

#include <mutex>

namespace nelo {

// Runs an action at most once over the object's life, whichever thread comes first. A caller
// that arrives while the action runs waits for it to finish, then returns without running its
// own. The action must not call run() on the same object.
class Once {
 public:
  template <class Action>
  void run(Action&& action) {
    std::lock_guard guard(lock);
    if (!done) {
      done = true;
      action();
    }
  }

 private:
  bool done = false;  // guarded by lock
  std::mutex lock;
};

}  // namespace nelo
