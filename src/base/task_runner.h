#pragma once

#include <functional>

namespace nelo {

// Runs `work` on a new detached thread and returns without waiting for it. Never throws: when
// the system has no thread to give, it retries for a while and then runs `work` on the calling
// thread rather than lose it.
void startTask(std::function<void()> work);

}  // namespace nelo
