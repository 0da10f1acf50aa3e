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

// The entries that hang off `anchor` ("after", "start" when absent), in the order of their "ms".
std::vector<Json> entriesAfter(const Json& entries, const std::string& anchor) {
  std::vector<Json> due;
  if (!entries.is_array()) return due;
  for (const auto& entry : entries) {
    if (entry.is_object() && entry.value("after", std::string("start")) == anchor) {
      due.push_back(entry);
    }
  }
  std::stable_sort(due.begin(), due.end(), [](const Json& a, const Json& b) {
    return a.value("ms", 0.0) < b.value("ms", 0.0);
  });
  return due;
}

std::chrono::steady_clock::duration millisecondsOf(const Json& entry) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double, std::milli>(entry.value("ms", 0.0)));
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

void pauseInside(double ms, const std::string& call, Journal& journal) {
  if (ms <= 0) return;
  sleepMs(ms);
  journal.record("resumed", {{"in", call}});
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

DueQueue::DueQueue(std::function<void(const Json& entry)> perform) {
  state_->perform = std::move(perform);
}

void DueQueue::play(const Json& entries, const std::string& anchor) {
  const auto due = entriesAfter(entries, anchor);
  if (due.empty()) return;
  const auto origin = std::chrono::steady_clock::now();
  bool start = false;
  {
    MutexLock guard(state_->mutex);
    for (const auto& entry : due) {
      state_->due.push_back({origin + millisecondsOf(entry), state_->scheduled++, entry});
    }
    start = !state_->performing;
    state_->performing = true;
  }
  state_->changed.notify_all();
  if (start) runInBackground([state = state_] { performDue(*state); });
}

void DueQueue::performDue(State& state) {
  MutexLock lock(state.mutex);
  for (;;) {
    if (state.due.empty()) {
      state.performing = false;
      return;
    }
    const auto first = std::min_element(state.due.begin(), state.due.end(), [](auto& a, auto& b) {
      return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    if (const auto at = first->at; std::chrono::steady_clock::now() < at) {
      // An entry scheduled meanwhile may come due sooner: look again when woken. (A copy of the
      // time: scheduling moves the entries.)
      lock.waitUntil(state.changed, at);
      continue;
    }
    const Json entry = std::move(first->entry);
    state.due.erase(first);
    lock.unlock();
    state.perform(entry);
    lock.lock();
  }
}

}  // namespace nelo::sim
