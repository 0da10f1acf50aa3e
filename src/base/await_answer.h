#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>

#include "base/mutex.h"

namespace nelo {

// Calls `ask` with a handler and blocks until the handler has been called, with no time limit;
// returns the value it was given. The handler may run on any thread, before `ask` returns or
// later; only its first call counts.
template <class T>
T awaitAnswer(const std::function<void(std::function<void(T)>)>& ask) {
  struct Answer {
    Mutex mutex;
    std::condition_variable arrived;
    std::optional<T> value GUARDED_BY(mutex);
  };
  auto answer = std::make_shared<Answer>();
  ask([answer](T value) {
    {
      MutexLock guard(answer->mutex);
      if (answer->value) return;
      answer->value = std::move(value);
    }
    answer->arrived.notify_all();
  });
  MutexLock lock(answer->mutex);
  while (!answer->value) lock.wait(answer->arrived);
  return *answer->value;
}

}  // namespace nelo
