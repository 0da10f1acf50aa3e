#include "protocol/event_writer.h"

#include <condition_variable>
#include <deque>
#include <string>

#include "base/mutex.h"
#include "base/task_runner.h"
#include "base/test_hooks.h"

namespace nelo {

struct EventWriter::Queue {
  Mutex mutex;
  std::condition_variable written;
  std::deque<std::string> lines GUARDED_BY(mutex);
  bool writing GUARDED_BY(mutex) = false;  // a thread is writing, and will until `lines` is empty

  // On the writing thread: writes until nothing is left, then ends.
  static void writeAll(const std::shared_ptr<Queue>& queue) {
    MutexLock lock(queue->mutex);
    while (!queue->lines.empty()) {
      const std::string line = std::move(queue->lines.front());
      queue->lines.pop_front();
      lock.unlock();
      atTestHook(TestHook::eventWriterWrites);
      emitSerialized(line);
      lock.lock();
    }
    queue->writing = false;
    queue->written.notify_all();
  }
};

EventWriter::EventWriter() : queue_(std::make_shared<Queue>()) {}

void EventWriter::post(const Event& event) {
  auto line = serializeEvent(event);
  if (!line) return;
  {
    MutexLock lock(queue_->mutex);
    queue_->lines.push_back(std::move(*line));
    if (queue_->writing) return;
    queue_->writing = true;
  }
  // A thread per burst rather than one for the whole process: none is left waiting once the
  // host has caught up.
  startTask([queue = queue_] { Queue::writeAll(queue); });
}

void EventWriter::flush() {
  MutexLock lock(queue_->mutex);
  while (queue_->writing) lock.wait(queue_->written);
}

}  // namespace nelo
