#include "platform/sim/timeline.h"

#include "base/mutex.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace nelo::sim {

namespace {

// The timelines and background work whose threads are still running.
struct PlayingTimelines {
  Mutex mutex;
  std::condition_variable done;
  int count GUARDED_BY(mutex) = 0;
};

// Never destroyed: detached threads may still use it while the process exits.
PlayingTimelines& playingTimelines() {
  static auto* playing = new PlayingTimelines;
  return *playing;
}

}  // namespace

void waitForTimelines() {
  PlayingTimelines& playing = playingTimelines();
  MutexLock lock(playing.mutex);
  while (playing.count != 0) lock.wait(playing.done);
}

void sleepMs(double ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

void runInBackground(std::function<void()> work) {
  PlayingTimelines& playing = playingTimelines();
  {
    MutexLock guard(playing.mutex);
    ++playing.count;
  }
  std::thread([work = std::move(work), &playing]() mutable {
    work();
    work = nullptr;  // what it holds is released before the work counts as finished
    {
      MutexLock guard(playing.mutex);
      --playing.count;
    }
    playing.done.notify_all();
  }).detach();
}

void SerialQueue::post(std::function<void()> action) {
  {
    MutexLock guard(pending_->mutex);
    pending_->actions.push_back(std::move(action));
    if (pending_->draining) return;
    pending_->draining = true;
  }
  runInBackground([pending = pending_] {
    for (;;) {
      std::function<void()> next;
      {
        MutexLock guard(pending->mutex);
        if (pending->actions.empty()) {
          pending->draining = false;
          return;
        }
        next = std::move(pending->actions.front());
        pending->actions.pop_front();
      }
      next();
    }
  });
}

void playTimeline(const Json& entries, const std::string& anchor,
                  std::function<void(const Json& entry)> perform) {
  if (!entries.is_array()) return;
  std::vector<Json> due;
  for (const auto& entry : entries) {
    if (entry.is_object() && entry.value("after", std::string("start")) == anchor) {
      due.push_back(entry);
    }
  }
  if (due.empty()) return;
  std::stable_sort(due.begin(), due.end(), [](const Json& a, const Json& b) {
    return a.value("ms", 0.0) < b.value("ms", 0.0);
  });
  const auto origin = std::chrono::steady_clock::now();
  runInBackground([due = std::move(due), origin, perform = std::move(perform)]() mutable {
    for (const auto& entry : due) {
      std::this_thread::sleep_until(
          origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double, std::milli>(entry.value("ms", 0.0))));
      perform(entry);
    }
  });
}

}  // namespace nelo::sim
