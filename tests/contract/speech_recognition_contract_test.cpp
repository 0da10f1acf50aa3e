// The recognition contract (session/speech_recognition.h), the same cases on every platform: the
// recogniser, its buffer request and its task, in every order that a stop or cancel overtaking
// a start can produce, each with the final transcript it owes.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "contract/speech_contract.h"
#include "linux/recordings.h"

namespace nelo::test {
namespace {

// The session's calls, as stop and cancel make them while start may be in any step.
enum class RecognitionCall {
  task,      // start: recognitionTask(with:resultHandler:)
  append,    // the tap: the recording, buffer by buffer
  endAudio,  // stop
  cancel,    // cancel: the task's cancel()
};

// What reached the handler, and on which thread.
class Delivered {
 public:
  RecognitionResultHandler handler() {
    return [this](const RecognitionResult* result, const PlatformError* error) {
      {
        std::lock_guard guard(mutex_);
        calls_.push_back({result ? std::optional(*result) : std::nullopt, error != nullptr,
                          std::this_thread::get_id()});
      }
      changed_.notify_all();
    };
  }

  struct Call {
    std::optional<RecognitionResult> result;
    bool error = false;
    std::thread::id thread;
    bool isFinal() const { return result && result->isFinal; }
  };

  bool waitForFinal() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangBound, [this] {
      return std::any_of(calls_.begin(), calls_.end(), [](const Call& c) { return c.isFinal(); });
    });
  }

  std::vector<Call> calls() {
    std::lock_guard guard(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

// One recognition, built as the legacy session builds it.
struct Recognition {
  explicit Recognition(const SpeechBackend& backend)
      : rig(backend.make()),
        recognizer(rig.recognition->makeRecognizer(Locale{"en-US"})),
        request(rig.recognition->makeRequest()) {
    request->setShouldReportPartialResults(true);
    request->setRequiresOnDeviceRecognition(true);
    request->setAddsPunctuation(true);
    request->setContextualStrings({});
  }

  void perform(RecognitionCall call) {
    switch (call) {
      case RecognitionCall::task:
        task = recognizer->recognitionTask(request, delivered->handler());
        return;
      case RecognitionCall::append: {
        static const auto recording = buffersOf(readSamples(kGoForward.file));
        for (const auto& buffer : recording) request->append(buffer);
        return;
      }
      case RecognitionCall::endAudio:
        request->endAudio();
        return;
      case RecognitionCall::cancel:
        if (task) task->cancel();
        return;
    }
  }

  // Lets go of everything; the platform's threads then have nothing more to deliver.
  std::vector<Delivered::Call> settle(const SpeechBackend& backend) {
    task.reset();
    request.reset();
    recognizer.reset();
    backend.settle();
    return delivered->calls();
  }

  std::shared_ptr<Delivered> delivered = std::make_shared<Delivered>();
  SpeechRig rig;
  std::shared_ptr<SpeechRecognizer> recognizer;
  std::shared_ptr<SpeechAudioBufferRecognitionRequest> request;
  std::shared_ptr<SpeechRecognitionTask> task;
};

TEST_P(SpeechRecognitionContract, EveryOrderOfStartStopAndCancelGivesTheFinalOwed) {
  using enum RecognitionCall;
  // The final result: the transcript of the recording, that of no audio, none, or either the
  // recording's or none (a cancel after the stop may overtake the final in delivery).
  enum class Final { heard, silence, none, heardOrNone };
  const struct {
    const char* name;
    std::vector<RecognitionCall> calls;
    Final expected;
  } orders[] = {
      {"stop while listening", {task, append, endAudio}, Final::heard},
      {"stop before the task exists", {append, endAudio, task}, Final::heard},
      {"stop twice", {task, append, endAudio, endAudio}, Final::heard},
      {"audio after stop", {task, endAudio, append}, Final::silence},
      {"cancel while listening", {task, append, cancel}, Final::none},
      {"stop after cancel", {task, append, cancel, endAudio}, Final::none},
      {"cancel after stop", {task, append, endAudio, cancel}, Final::heardOrNone},
      {"cancel twice", {task, cancel, cancel}, Final::none},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.name);
    Recognition recognition(GetParam());
    ASSERT_NE(recognition.recognizer, nullptr);
    for (const RecognitionCall call : order.calls) recognition.perform(call);
    if (order.expected == Final::heard || order.expected == Final::silence) {
      EXPECT_TRUE(recognition.delivered->waitForFinal()) << "no final result";
    }
    const auto calls = recognition.settle(GetParam());

    std::vector<std::string> finals;
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_FALSE(calls[i].error) << "an error nobody caused";
      EXPECT_NE(calls[i].thread, std::this_thread::get_id()) << "delivered on the caller's thread";
      if (calls[i].isFinal()) {
        finals.push_back(calls[i].result->formattedString);
        EXPECT_EQ(i + 1, calls.size()) << "a delivery after the final result";
      }
    }
    using Finals = std::vector<std::string>;
    switch (order.expected) {
      case Final::heard:
        EXPECT_EQ(finals, Finals{GetParam().heardText});
        break;
      case Final::silence:
        EXPECT_EQ(finals, Finals{GetParam().silenceText});
        break;
      case Final::none:
        EXPECT_EQ(finals, Finals{});
        break;
      case Final::heardOrNone:
        if (!finals.empty()) {
          EXPECT_EQ(finals, Finals{GetParam().heardText});
        }
        break;
    }
  }
}

// A handler that takes its time, as a session writing to a slow host does, still gets the results
// one at a time and in the order they were made, the final one last.
TEST_P(SpeechRecognitionContract, ASlowHandlerGetsTheResultsOneAtATimeInOrder) {
  Recognition recognition(GetParam());
  ASSERT_NE(recognition.recognizer, nullptr);
  std::atomic<int> handling{0};
  std::atomic<bool> overlapped{false};
  recognition.task = recognition.recognizer->recognitionTask(
      recognition.request, [&, record = recognition.delivered->handler()](
                               const RecognitionResult* result, const PlatformError* error) {
        if (handling.fetch_add(1) != 0) overlapped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        record(result, error);
        handling.fetch_sub(1);
      });
  for (const auto& buffer : buffersOf(readSamples(kGoForward.file))) {
    recognition.request->append(buffer);
  }
  recognition.request->endAudio();
  EXPECT_TRUE(recognition.delivered->waitForFinal()) << "no final result";
  const auto calls = recognition.settle(GetParam());

  EXPECT_FALSE(overlapped) << "two results delivered at once";
  ASSERT_FALSE(calls.empty());
  EXPECT_TRUE(calls.back().isFinal()) << "a result after the final one";
  EXPECT_EQ(calls.back().result->formattedString, GetParam().heardText);
}

}  // namespace
}  // namespace nelo::test
