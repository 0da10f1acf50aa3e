/*
 * Turns the results of one analysis into handler calls that each carry the whole transcript so
 * far. The start hands the request's stream to the analyzer and begins a thread that takes steps
 * from the queue until an end, a failure or a cancellation. The task and that thread share one
 * Delivery, in which only the cancelled flag changes once the thread runs.
 */
#include "platform/linux/pocketsphinx/pocketsphinx_recognition_task.h"

#include <atomic>

namespace nelo {

struct PocketSphinxRecognitionTask::Delivery {
  std::shared_ptr<PocketSphinxAnalyzer> analyzer;
  std::shared_ptr<ResultQueue> results;
  bool reportsPartialResults = true;
  RecognitionResultHandler handler;
  std::atomic<bool> cancelled{false};
};

std::shared_ptr<PocketSphinxRecognitionTask> PocketSphinxRecognitionTask::start(
    std::shared_ptr<PocketSphinxAnalyzer> analyzer, std::shared_ptr<ResultQueue> results,
    std::shared_ptr<PocketSphinxRequest> request, RecognitionResultHandler handler) {
  auto delivery = std::make_shared<Delivery>();
  delivery->analyzer = analyzer;
  delivery->results = std::move(results);
  delivery->reportsPartialResults = request->shouldReportPartialResults();
  delivery->handler = std::move(handler);

  // Audio ended before the task was made is still decoded: the stream keeps it until its end.
  if (auto error = analyzer->start(request->stream())) delivery->results->fail(*error);
  std::shared_ptr<PocketSphinxRecognitionTask> task(new PocketSphinxRecognitionTask(delivery));
  task->thread_ = std::thread([delivery] { deliver(delivery); });
  return task;
}

PocketSphinxRecognitionTask::PocketSphinxRecognitionTask(std::shared_ptr<Delivery> delivery)
    : delivery_(std::move(delivery)) {}

PocketSphinxRecognitionTask::~PocketSphinxRecognitionTask() {
  // Must come before the join: it wakes a thread that waits in next().
  cancel();
  if (!thread_.joinable()) return;
  // The handler dropped the last reference, so this runs inside deliver(); a thread cannot join
  // itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void PocketSphinxRecognitionTask::cancel() {
  delivery_->cancelled = true;
  delivery_->results->cancel();
  delivery_->analyzer->cancelAndFinishNow();
}

void PocketSphinxRecognitionTask::deliver(const std::shared_ptr<Delivery>& delivery) {
  // Final texts carry their own leading space after an earlier non-empty one, so the
  // transcript is their concatenation and the volatile text of the utterance in progress.
  std::string finalized;
  std::string volatileText;
  std::string reported;
  for (;;) {
    const TranscriptionStep step = delivery->results->next();
    // After a cancellation next() returns an empty step that means nothing; this also drops a
    // result taken just before it.
    if (delivery->cancelled) return;
    switch (step.kind) {
      case TranscriptionStep::Kind::result: {
        if (step.result.isFinal) {
          finalized += step.result.text;
          volatileText.clear();
        } else {
          volatileText = step.result.text;
        }
        // For example, final "hello", volatile " wor" and final " world" give "hello", "hello wor"
        // and "hello world". A volatile text that becomes final unchanged gives the same
        // transcript and is not reported twice.
        const RecognitionResult result{finalized + volatileText, false};
        if (delivery->reportsPartialResults && result.formattedString != reported) {
          reported = result.formattedString;
          delivery->handler(&result, nullptr);
        }
        continue;
      }
      case TranscriptionStep::Kind::end: {
        // Sent even when partial results are off or the text was already reported; volatile text
        // that never became final is kept.
        const RecognitionResult result{finalized + volatileText, true};
        delivery->handler(&result, nullptr);
        return;
      }
      case TranscriptionStep::Kind::failure:
        delivery->handler(nullptr, &step.error);
        return;
    }
  }
}

}  // namespace nelo
