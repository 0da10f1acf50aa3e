#include "base/wait_for.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>

#include "base/mutex.h"
#include "base/once.h"

namespace nelo {

namespace {

// Lives as long as the longest holder: the waiter or a callback kept by the platform.
struct WaitState {
  Once once;
  Mutex mutex;
  std::condition_variable resumedChanged;
  bool resumed GUARDED_BY(mutex) = false;

  void resume() {
    once.run([this] {
      {
        MutexLock guard(mutex);
        resumed = true;
      }
      resumedChanged.notify_all();
    });
  }
};

}  // namespace

void waitFor(double seconds, const std::function<void(Completion)>& operation) {
  auto state = std::make_shared<WaitState>();
  operation([state] { state->resume(); });

  // The timeout races the callback for the same Once, so exactly one of them resumes us.
  const double bounded = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(bounded));
  MutexLock lock(state->mutex);
  while (!state->resumed && lock.waitUntil(state->resumedChanged, deadline)) {
  }
  if (!state->resumed) {
    lock.unlock();
    state->resume();
  }
}

}  // namespace nelo
