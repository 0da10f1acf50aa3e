#pragma once

#include <functional>

namespace nelo {

// Points where a test may hold a thread for a moment, to open a window between two steps that is
// otherwise far too short for any test to land in. Only builds with the tests define
// NELO_TEST_HOOKS; everywhere else (the packages) a hook is nothing at all.
enum class TestHook {
  eventWriterWrites,  // the event writer's thread, before it writes a line
  processExits,       // the process's end, after its last line, just before it goes
};

#if defined(NELO_TEST_HOOKS)
// Runs what the test set for the hooks, if anything.
void atTestHook(TestHook hook);
// Tests only: `action` runs at every hook from now on (an empty one: nothing does).
void setTestHooks(std::function<void(TestHook)> action);
#else
inline void atTestHook(TestHook /*hook*/) {}
#endif

}  // namespace nelo
