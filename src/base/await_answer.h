#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace nelo {

// Calls `ask` with a handler and blocks until the handler has been called, with no time limit;
// returns the value it was given. The handler may run on any thread, before `ask` returns or
// later; only its first call counts.
template <class T>
T awaitAnswer(const std::function<void(std::function<void(T)>)>& ask) {
  struct Answer {
    std::mutex mutex;  // guards value
    std::condition_variable arrived;
    std::optional<T> value;
  };
  auto answer = std::make_shared<Answer>();
  ask([answer](T value) {
    {
      std::lock_guard guard(answer->mutex);
      if (answer->value) return;
      answer->value = std::move(value);
    }
    answer->arrived.notify_all();
  });
  std::unique_lock lock(answer->mutex);
  answer->arrived.wait(lock, [&] { return answer->value.has_value(); });
  return *answer->value;
}

}  // namespace nelo
