/*
 * Turns the outlet's calls into JSON events and keeps them for a test to read or wait on. The
 * report methods all go through record(), which appends under mutex_ and then wakes the waiters.
 * The reading side takes the same mutex, so reports may come from another thread than the test's.
 */
#include "support/recording_outlet.h"

namespace nelo::test {

namespace {

const char* nameOf(DictationState state) {
  switch (state) {
    case DictationState::preparing:
      return "preparing";
    case DictationState::downloading:
      return "downloading";
    case DictationState::listening:
      return "listening";
    case DictationState::finalizing:
      return "finalizing";
  }
  return "?";
}

}  // namespace

void RecordingOutlet::state(DictationState state) {
  Json event = {{"type", "state"}, {"state", nameOf(state)}};
  // A number from the start gives this event the same shape as those of downloadProgress().
  if (state == DictationState::downloading) event["progress"] = 0;
  record(std::move(event));
}

void RecordingOutlet::downloadProgress(double fractionCompleted) {
  record({{"type", "state"}, {"state", "downloading"}, {"progress", fractionCompleted}});
}

void RecordingOutlet::level(double value) {
  record({{"type", "level"}, {"value", value}});
}

void RecordingOutlet::partial(const std::string& text) {
  record({{"type", "partial"}, {"text", text}});
}

void RecordingOutlet::final(const std::string& text) {
  record({{"type", "final"}, {"text", text}}, /*ends=*/true);
}

void RecordingOutlet::cancelled() {
  record({{"type", "state"}, {"state", "cancelled"}}, /*ends=*/true);
}

void RecordingOutlet::failed(const std::string& code, const std::string& message) {
  record({{"type", "error"}, {"code", code}, {"message", message}}, /*ends=*/true);
}

void RecordingOutlet::record(Json event, bool ends) {
  {
    MutexLock guard(mutex_);
    events_.push_back(std::move(event));
    // Counted under the same lock as the append, so once waitForEnd() has returned true, ends() is
    // at least 1.
    if (ends) ++ends_;
  }
  changed_.notify_all();
}

std::vector<Json> RecordingOutlet::events() const {
  MutexLock guard(mutex_);
  return events_;
}

Lines RecordingOutlet::lines() const {
  return describeAll(events());
}

int RecordingOutlet::ends() const {
  MutexLock guard(mutex_);
  return ends_;
}

// The scan starts at the first stored event, so a report that came before the call counts too.
// `match` runs with mutex_ held and must not call this outlet's methods.
bool RecordingOutlet::waitFor(const std::function<bool(const Json&)>& match,
                              std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  size_t seen = 0;
  // `seen` outlives each wake-up, so `match` gets an event at most once per wait. After a timeout
  // the new events are scanned once more before giving up, so one recorded right at the deadline
  // still counts.
  for (bool inTime = true;; inTime = lock.waitUntil(changed_, deadline)) {
    for (; seen < events_.size(); ++seen) {
      if (match(events_[seen])) return true;
    }
    if (!inTime) return false;
  }
}

bool RecordingOutlet::waitForEnd(std::chrono::milliseconds timeout) const {
  return waitFor(isEnd, timeout);
}

bool isEnd(const Json& event) {
  const std::string type = event.value("type", "");
  return type == "final" || type == "error" ||
         (type == "state" && event.value("state", "") == "cancelled");
}

}  // namespace nelo::test
