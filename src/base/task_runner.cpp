/*
 * Hands work to a detached thread, or runs it on the caller's after 100 failed attempts, about one
 * second of pauses.
 */
#include "base/task_runner.h"

#include <chrono>
#include <exception>
#include <thread>

namespace nelo {

void startTask(std::function<void()> work) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    try {
      // Copies `work`, so a failed attempt leaves it whole for the next.
      std::thread(work).detach();
      return;
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  work();
}

}  // namespace nelo
