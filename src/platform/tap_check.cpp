/*
 * Keeps a per-thread count of the tap calls in progress, so a call that would wait for the tap
 * aborts on the tap's own thread, while the same call from another thread passes.
 */
#include "platform/tap_check.h"

#include <cstdio>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NELO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NELO_SANITIZED 1
#endif

namespace nelo {

namespace {

#if !defined(NDEBUG) || defined(NELO_SANITIZED)
constexpr bool kChecked = true;
#else
constexpr bool kChecked = false;
#endif

// A count rather than a flag, so nested scopes work: 1, 2, then back to 1 with the outer one still
// in force.
thread_local int tapDepth = 0;

}  // namespace

TapCallScope::TapCallScope() {
  if (kChecked) ++tapDepth;
}

TapCallScope::~TapCallScope() {
  if (kChecked) --tapDepth;
}

void checkNotInsideTap(const char* call) {
  if (!kChecked || tapDepth == 0) return;
  std::fprintf(stderr, "nelo-speech: %s called from inside the tap, which it would wait for\n",
               call);
  std::abort();
}

}  // namespace nelo
