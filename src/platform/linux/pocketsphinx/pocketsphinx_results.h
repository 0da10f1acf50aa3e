#pragma once

#include <condition_variable>
#include <deque>
#include <optional>

#include "base/mutex.h"
#include "platform/speech_transcription.h"

namespace nelo {

// The transcriber's result sequence: the decoding thread pushes, the session's results task
// takes. Once ended or failed it stays so; pushes after that are dropped.
class ResultQueue : public TranscriptionResults {
 public:
  void push(const TranscriptionResult& result);
  void end();
  void fail(const PlatformError& error);
  bool isOver();

  TranscriptionStep next() override;
  void cancel() override;

 private:
  void close(TranscriptionStep last);

  Mutex mutex_;
  std::condition_variable changed_;
  std::deque<TranscriptionResult> results_ GUARDED_BY(mutex_);
  // The end or the failure, once it has come.
  std::optional<TranscriptionStep> last_ GUARDED_BY(mutex_);
  bool cancelled_ GUARDED_BY(mutex_) = false;
};

}  // namespace nelo
