#include "base/test_hooks.h"

#if defined(NELO_TEST_HOOKS)

#include "base/mutex.h"

namespace nelo {

namespace {

struct Hooks {
  Mutex mutex;
  std::function<void(TestHook)> action GUARDED_BY(mutex);
};

// Never destroyed: a hook may run on a thread that outlives the test's statics.
Hooks& hooks() {
  static auto* installed = new Hooks;
  return *installed;
}

}  // namespace

void atTestHook(TestHook hook) {
  std::function<void(TestHook)> action;
  {
    MutexLock guard(hooks().mutex);
    action = hooks().action;
  }
  if (action) action(hook);
}

void setTestHooks(std::function<void(TestHook)> action) {
  MutexLock guard(hooks().mutex);
  hooks().action = std::move(action);
}

}  // namespace nelo

#endif
