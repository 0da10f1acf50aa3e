#pragma once

#include <memory>

#include "protocol/event_channel.h"

namespace nelo {

// Writes events in the order they were posted, on a thread of its own, so that the thread
// that posts them never waits for the host to read. A session's recognition results go through
// it: a host that reads late or slowly then delays only their "partial" lines, never the
// results themselves, and so never what the final transcript holds. Safe from any thread.
class EventWriter {
 public:
  EventWriter();
  EventWriter(const EventWriter&) = delete;
  EventWriter& operator=(const EventWriter&) = delete;

  // Serialises the event on the calling thread and queues it; returns at once. An event that
  // cannot be serialised is dropped, as emit() drops it.
  void post(const Event& event);
  // Returns once every event posted before has been written. Waits for the host.
  void flush();

 private:
  struct Queue;
  // Shared with the writing thread, which may outlive this object.
  std::shared_ptr<Queue> queue_;
};

}  // namespace nelo
