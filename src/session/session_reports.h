#pragma once

#include <condition_variable>
#include <string>

#include "base/mutex.h"
#include "outlet/dictation_outlet.h"

namespace nelo {

// What a session reports, passed on to its outlet until the dictation's end: the first of
// final(), cancelled() and failed() is passed on once every report already under way has been,
// and nothing after it is. A session's threads (the command tasks, the capture thread, the
// recogniser's) report whenever they get there, so a partial of a late result, a level of a
// buffer in flight or a second ending command may come after the end; they stop here.
//
// No lock is held while the outlet runs: a report that waits for the host holds up only the end,
// which would wait for the host anyway.
class SessionReports final : public DictationOutlet {
 public:
  explicit SessionReports(DictationOutlet& outlet) : outlet_(outlet) {}

  void state(DictationState state) override;
  void downloadProgress(double fractionCompleted) override;
  void level(double value) override;
  void partial(const std::string& text) override;
  void final(const std::string& text) override;
  void cancelled() override;
  void failed(const std::string& code, const std::string& message) override;

 private:
  // Passes one report on, unless the end has come.
  template <class Report>
  void pass(const Report& report) EXCLUDES(mutex_);
  // Passes the end on, unless it has come already, once the reports under way have gone.
  template <class Report>
  void end(const Report& report) EXCLUDES(mutex_);

  DictationOutlet& outlet_;
  Mutex mutex_;
  std::condition_variable passed_;
  int passing_ GUARDED_BY(mutex_) = 0;  // reports being passed on right now
  bool ended_ GUARDED_BY(mutex_) = false;
};

}  // namespace nelo
