#include "platform/linux/pocketsphinx/pocketsphinx_results.h"

namespace nelo {

void ResultQueue::push(const TranscriptionResult& result) {
  {
    std::lock_guard guard(mutex_);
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
    std::lock_guard guard(mutex_);
    if (last_) return;
    last_ = std::move(last);
  }
  changed_.notify_all();
}

bool ResultQueue::isOver() {
  std::lock_guard guard(mutex_);
  return last_.has_value();
}

TranscriptionStep ResultQueue::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return cancelled_ || !results_.empty() || last_; });
  if (cancelled_) return {};
  if (!results_.empty()) {
    TranscriptionStep step{TranscriptionStep::Kind::result, results_.front(), {}};
    results_.pop_front();
    return step;
  }
  return *last_;
}

void ResultQueue::cancel() {
  {
    std::lock_guard guard(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

}  // namespace nelo
