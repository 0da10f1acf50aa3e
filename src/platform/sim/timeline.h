#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"

#include "platform/sim/scenario.h"

namespace nelo::sim {

// Runs `work` on a thread of its own that waitForTimelines() waits for too.
void runInBackground(std::function<void()> work);

// Blocks until every timeline started so far has played to its end (and all background work
// has finished), so that a test can tell that nothing more will come.
void waitForTimelines();

// The entries of one scenario timeline, whatever they hang off, performed as a platform's
// delivery queue performs its work: on one thread, one at a time, in the order they come due (at
// the same moment, in the order they were scheduled), however long each takes.
class DueQueue {
 public:
  explicit DueQueue(std::function<void(const Json& entry)> perform);

  // Schedules the entries that hang off `anchor`, each `ms` milliseconds after this call.
  void play(const Json& entries, const std::string& anchor);

 private:
  struct Due {
    std::chrono::steady_clock::time_point at;
    uint64_t order = 0;
    Json entry;
  };
  struct State {
    Mutex mutex;
    std::condition_variable changed;
    std::vector<Due> due GUARDED_BY(mutex);
    uint64_t scheduled GUARDED_BY(mutex) = 0;
    bool performing GUARDED_BY(mutex) = false;  // a thread is working through `due`
    std::function<void(const Json& entry)> perform;
  };
  static void performDue(State& state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Sleeps for a scenario's millisecond count (ignores non-positive values).
void sleepMs(double ms);

// A scripted pause inside a platform call: sleeps for `ms` milliseconds, then journals
// {"call":"resumed","in":call}, so that a test sees what landed meanwhile. Nothing when `ms` is
// not positive.
void pauseInside(double ms, const std::string& call, Journal& journal);

}  // namespace nelo::sim
