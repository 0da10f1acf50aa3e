#pragma once

#include <functional>
#include <string>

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

// Sleeps for a scenario's millisecond count (ignores non-positive values).
void sleepMs(double ms);

}  // namespace nelo::sim
