#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Locking rules the compiler checks: clang's thread-safety analysis (-Wthread-safety) proves that
// every access to a field marked GUARDED_BY(lock) happens with that lock held, that a function
// marked REQUIRES(lock) is only called with it held and one marked EXCLUDES(lock) only without.
// Other compilers see plain code.
#if defined(__clang__)
#define NELO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define NELO_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) NELO_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY NELO_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) NELO_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) NELO_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) NELO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) NELO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) NELO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) NELO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) NELO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) NELO_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) NELO_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS NELO_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace nelo {

// A std::mutex that the analysis knows as a lock.
class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  // True when the lock was free and is now held.
  bool tryLock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex for its scope. Waits on a condition variable release the lock while they wait and
// hold it again when they return, so a loop around one reads its guarded fields under the lock:
//   while (!ready) lock.wait(changed);
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void wait(std::condition_variable& condition) { condition.wait(lock_); }
  // False once `deadline` has passed.
  template <class Clock, class Duration>
  bool waitUntil(std::condition_variable& condition,
                 const std::chrono::time_point<Clock, Duration>& deadline) {
    return condition.wait_until(lock_, deadline) == std::cv_status::no_timeout;
  }

  // Lets the lock go before the end of the scope, and takes it again.
  void unlock() RELEASE() { lock_.unlock(); }
  void lock() ACQUIRE() { lock_.lock(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace nelo
