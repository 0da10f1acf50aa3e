#pragma once

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <functional>

#include "base/expected.h"
#include "base/mutex.h"

namespace nelo {

// How long we wait for the server to answer a connect or a request. A local server answers in
// milliseconds; a wedged one must not hang the permission gate, the probe or a session.
constexpr std::chrono::milliseconds kPulseTimeout{2000};

// The lock of a threaded main loop, as the lock checking knows it: a Request takes it, and
// libpulse holds it while it runs our callbacks, which say so with assertHeld().
class CAPABILITY("mutex") MainLoopLock {
 public:
  explicit MainLoopLock(pa_threaded_mainloop* const& loop) : loop_(loop) {}
  MainLoopLock(const MainLoopLock&) = delete;
  MainLoopLock& operator=(const MainLoopLock&) = delete;

  void lock() ACQUIRE() {
    if (loop_ != nullptr) pa_threaded_mainloop_lock(loop_);
  }
  void unlock() RELEASE() {
    if (loop_ != nullptr) pa_threaded_mainloop_unlock(loop_);
  }
  // Where the lock is held without the checking seeing it taken: in a callback, or in a method
  // of a Request.
  void assertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  pa_threaded_mainloop* const& loop_;
};

// A PulseAudio error as a value: the server's own text and its error code.
PlatformError pulseError(int code);

// One connection to the PulseAudio server, driven by a threaded main loop of its own. It
// connects on first use and again after the connection broke; it never starts a server.
//
// Every use of the context goes through a Request, which serialises users (so that a broken
// context is never replaced under another waiter) and holds the main-loop lock. Callbacks run on
// the main-loop thread with that lock held; they may call signal() but must never block.
class PulseClient {
 public:
  PulseClient();
  PulseClient(const PulseClient&) = delete;
  PulseClient& operator=(const PulseClient&) = delete;
  ~PulseClient();

  class SCOPED_CAPABILITY Request {
   public:
    explicit Request(PulseClient& client) ACQUIRE(client.mainLoopLock_);
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request() RELEASE();

    // The connected context, connecting first when needed; otherwise why there is none.
    Expected<pa_context*> context();
    // Waits until `done` holds; otherwise the error that ended the wait: the connection broke,
    // or the timeout passed (then the connection is dropped, as the server may be wedged). The
    // main-loop lock is released while waiting.
    MaybeError wait(const std::function<bool()>& done);
    // Takes over `operation` (null when it could not be sent) and waits until `done` holds.
    MaybeError run(pa_operation* operation, const std::function<bool()>& done);

   private:
    PulseClient& client_;
    MutexLock serial_;
  };

  // Wakes every waiter; called from main-loop callbacks.
  void signal();
  // The lock a Request holds and callbacks run under, for what it guards elsewhere.
  MainLoopLock& mainLoopLock() RETURN_CAPABILITY(mainLoopLock_) { return mainLoopLock_; }

 private:
  bool broken() const REQUIRES(mainLoopLock_);
  void disconnect() REQUIRES(mainLoopLock_);

  pa_threaded_mainloop* loop_ = nullptr;
  MainLoopLock mainLoopLock_{loop_};
  // One Request at a time. It guards no field: what it keeps whole is the context, which the
  // main-loop lock guards, but a Request lets that lock go while it waits, and another must not
  // replace a broken context under it meanwhile. Always taken before the main-loop lock.
  Mutex requestMutex_ ACQUIRED_BEFORE(mainLoopLock_);
  pa_context* context_ GUARDED_BY(mainLoopLock_) = nullptr;
};

// The outcome of a connect through `client` (kept for its next requests): 0 when the server lets
// us in, otherwise its error code (PA_ERR_ACCESS when it refuses us, PA_ERR_CONNECTIONREFUSED
// when nobody answers).
int probePulseConnection(PulseClient& client);

}  // namespace nelo
