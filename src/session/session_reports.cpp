/*
 * Forwards reports from a session's threads to its outlet until the first ending one. pass() and
 * end() share a count of reports in flight and an ended flag, both under one mutex.
 */
#include "session/session_reports.h"

namespace nelo {

template <class Report>
void SessionReports::pass(const Report& report) {
  {
    MutexLock guard(mutex_);
    if (ended_) return;
    // Counted under the same lock that checked ended_, so end() cannot miss this report.
    ++passing_;
  }
  report();
  {
    MutexLock guard(mutex_);
    --passing_;
  }
  passed_.notify_all();
}

template <class Report>
void SessionReports::end(const Report& report) {
  {
    MutexLock lock(mutex_);
    if (ended_) return;
    // Set before the wait, so the count can only fall. An outlet must not end the dictation from
    // inside a report: this would wait for that very report.
    ended_ = true;
    while (passing_ > 0) lock.wait(passed_);
  }
  report();
}

void SessionReports::state(DictationState state) {
  pass([&] { outlet_.state(state); });
}

void SessionReports::downloadProgress(double fractionCompleted) {
  pass([&] { outlet_.downloadProgress(fractionCompleted); });
}

void SessionReports::level(double value) {
  pass([&] { outlet_.level(value); });
}

void SessionReports::partial(const std::string& text) {
  pass([&] { outlet_.partial(text); });
}

void SessionReports::final(const std::string& text) {
  end([&] { outlet_.final(text); });
}

void SessionReports::cancelled() {
  end([&] { outlet_.cancelled(); });
}

void SessionReports::failed(const std::string& code, const std::string& message) {
  end([&] { outlet_.failed(code, message); });
}

}  // namespace nelo
