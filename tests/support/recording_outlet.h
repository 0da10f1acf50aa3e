#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "outlet/dictation_outlet.h"
#include "support/event_lines.h"
#include "support/host_process.h"

namespace nelo::test {

// An outlet that keeps every report, in the order they came, as the event a host would read
// ({"type":"state","state":"listening"}, {"type":"level","value":0.6}, ...), so that a test
// drives a session or the meter in its own process and reads what the host would have.
class RecordingOutlet : public DictationOutlet {
 public:
  void state(DictationState state) override;
  void downloadProgress(double fractionCompleted) override;
  void level(double value) override;
  void partial(const std::string& text) override;
  void final(const std::string& text) override;
  void cancelled() override;
  void failed(const std::string& code, const std::string& message) override;

  // Every report so far.
  std::vector<Json> events() const;
  // The same as lines (describeAll: levels left out).
  Lines lines() const;
  // How many of final(), cancelled() and failed() came.
  int ends() const;
  // Waits until a report matches; false when none did by the deadline.
  bool waitFor(const std::function<bool(const Json&)>& match,
               std::chrono::milliseconds timeout = kHangGuard) const;
  // Waits for the dictation's end.
  bool waitForEnd(std::chrono::milliseconds timeout = kHangGuard) const;

 private:
  void record(Json event, bool ends = false);

  mutable Mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Json> events_ GUARDED_BY(mutex_);
  int ends_ GUARDED_BY(mutex_) = 0;
};

// A report that ends a dictation: "final", "error" or the "cancelled" state.
bool isEnd(const Json& event);

}  // namespace nelo::test
