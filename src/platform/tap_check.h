#pragma once

namespace nelo {

// Checks the audio contract's "never from inside the tap" at run time. removeTap() and stop()
// wait out a tap call in progress, so called from the tap they would wait for themselves: a hang
// that shows only when capture runs. Checked builds (without NDEBUG, or with a sanitizer) abort
// at the call instead, naming it; other builds check nothing.

// Marks the calling thread as running a tap for the object's life. Implementations put one
// around every tap call.
class TapCallScope {
 public:
  TapCallScope();
  ~TapCallScope();
  TapCallScope(const TapCallScope&) = delete;
  TapCallScope& operator=(const TapCallScope&) = delete;
};

// Aborts with a message naming `call` when the calling thread runs a tap (checked builds).
void checkNotInsideTap(const char* call);

}  // namespace nelo
