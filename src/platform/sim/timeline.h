#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "base/mutex.h"

#include "platform/sim/scenario.h"

namespace nelo::sim {

// Plays the entries of a scenario timeline that hang off `anchor` ("after": anchor, "start"
// when absent): each one `ms` milliseconds after this call, in order, on a thread of its own.
void playTimeline(const Json& entries, const std::string& anchor,
                  std::function<void(const Json& entry)> perform);

// Runs `work` on a thread of its own that waitForTimelines() waits for too.
void runInBackground(std::function<void()> work);

// Blocks until every timeline started so far has played to its end (and all background work
// has finished), so that a test can tell that nothing more will come.
void waitForTimelines();

// Performs the actions handed to it one at a time, in the order they were handed over, on a
// background thread: what a platform's delivery queue guarantees, however long each action takes.
class SerialQueue {
 public:
  void post(std::function<void()> action);

 private:
  struct Pending {
    Mutex mutex;
    std::deque<std::function<void()>> actions GUARDED_BY(mutex);
    bool draining GUARDED_BY(mutex) = false;
  };
  std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

// Sleeps for a scenario's millisecond count (ignores non-positive values).
void sleepMs(double ms);

}  // namespace nelo::sim
