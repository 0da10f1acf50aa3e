/*
 * Passes results from the analysis to the thread that reads them, in order and under one mutex.
 * The first end() or fail() closes the queue: later pushes and closings are dropped, while results
 * already queued still come out before the closing step.
 */
#include "platform/linux/pocketsphinx/pocketsphinx_results.h"

namespace nelo {

void ResultQueue::push(const TranscriptionResult& result) {
  {
    MutexLock guard(mutex_);
    if (last_) return;
    results_.push_back(result);
  }
  changed_.notify_all();
}

void ResultQueue::end() {
  close({TranscriptionStep::Kind::end, {}, {}});
}

void ResultQueue::fail(const PlatformError& error) {
  close({TranscriptionStep::Kind::failure, {}, error});
}

void ResultQueue::close(TranscriptionStep last) {
  {
    MutexLock guard(mutex_);
    if (last_) return;
    last_ = std::move(last);
  }
  changed_.notify_all();
}

bool ResultQueue::isOver() {
  MutexLock guard(mutex_);
  return last_.has_value();
}

TranscriptionStep ResultQueue::next() {
  MutexLock lock(mutex_);
  while (!cancelled_ && results_.empty() && !last_) lock.wait(changed_);
  // Cancelling outranks everything still queued.
  if (cancelled_) return {};
  if (!results_.empty()) {
    TranscriptionStep step{TranscriptionStep::Kind::result, results_.front(), {}};
    results_.pop_front();
    return step;
  }
  // Copied, not removed, so a further call returns it again instead of blocking.
  return *last_;
}

void ResultQueue::cancel() {
  {
    MutexLock guard(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

}  // namespace nelo
