// How long after finalizeAndFinishThroughEndOfInput() returns does the session have its
// end-of-results callback in place? The result sequence must not end before that, so the
// analyzer waits a moment after finalize returns; this measures the gap it must cover, on an
// idle machine and with both cores kept busy.
//
//   pocketsphinx-end-delay [ITERATIONS]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/wait_for.h"

namespace {

using Clock = std::chrono::steady_clock;

// The session's side: finalize has just returned; it stores the callback under its lock.
std::vector<double> measureGaps(int iterations) {
  std::vector<double> gaps;
  std::mutex fieldsLock;
  nelo::Completion onResultsEnded;
  for (int i = 0; i < iterations; ++i) {
    std::atomic<Clock::time_point> returnedAt;
    Clock::time_point storedAt;
    std::thread stopTask([&] {
      returnedAt = Clock::now();
      nelo::waitFor(5.0, [&](nelo::Completion done) {
        {
          std::lock_guard guard(fieldsLock);
          onResultsEnded = done;
          storedAt = Clock::now();
        }
        done();
      });
    });
    stopTask.join();
    gaps.push_back(std::chrono::duration<double, std::micro>(storedAt - returnedAt.load()).count());
  }
  std::sort(gaps.begin(), gaps.end());
  return gaps;
}

void report(const char* label, const std::vector<double>& gaps) {
  std::printf("%-26s median %7.1f us  p99 %7.1f us  worst %8.1f us  (%zu runs)\n", label,
              gaps[gaps.size() / 2], gaps[gaps.size() * 99 / 100], gaps.back(), gaps.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::stoi(argv[1]) : 2000;
  report("idle", measureGaps(iterations));

  std::atomic<bool> busy{true};
  std::vector<std::thread> spinners;
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
    spinners.emplace_back([&] {
      volatile unsigned long sink = 0;
      while (busy) sink = sink + 1;
    });
  }
  report("every core busy", measureGaps(iterations));
  busy = false;
  for (auto& spinner : spinners) spinner.join();
  return 0;
}
