#pragma once

#include <functional>

namespace nelo {

using Completion = std::function<void()>;

// Calls `operation` once, synchronously, with a completion callback that it may keep and call
// later from any thread, any number of times. Returns when the callback has been called or
// `seconds` have passed on the monotonic clock, whichever comes first; later calls of the
// callback do nothing.
void waitFor(double seconds, const std::function<void(Completion)>& operation);

}  // namespace nelo
