#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/linux/pocketsphinx/pocketsphinx_analyzer.h"
#include "platform/linux/pocketsphinx/pocketsphinx_request.h"
#include "platform/linux/pocketsphinx/pocketsphinx_results.h"
#include "platform/speech_recognition.h"

namespace nelo {

// A recognition task of the older interface over the analyzer that the transcriber interface
// uses: the analyzer decodes the request's audio on its own thread, and a thread of the task
// turns its result sequence into whole transcripts (the utterances so far, joined by single
// spaces) for the handler. The final result, with isFinal, comes once the audio the request had
// before its endAudio() has been decoded; a failure comes as an error; after cancel() nothing
// comes.
class PocketSphinxRecognitionTask : public SpeechRecognitionTask {
 public:
  static std::shared_ptr<PocketSphinxRecognitionTask> start(
      std::shared_ptr<PocketSphinxAnalyzer> analyzer, std::shared_ptr<ResultQueue> results,
      std::shared_ptr<PocketSphinxRequest> request, RecognitionResultHandler handler);
  // Cancels, and waits for the task's thread unless it is that thread.
  ~PocketSphinxRecognitionTask() override;

  // Abandons the analysis at once: no result or error reaches the handler once it returns,
  // except one the handler is delivering at that moment.
  void cancel() override;

 private:
  // What the task's thread works with. The thread holds it too: a handler may drop the last
  // reference to the task, and the thread then finishes on its own.
  struct Delivery;

  explicit PocketSphinxRecognitionTask(std::shared_ptr<Delivery> delivery);
  static void deliver(const std::shared_ptr<Delivery>& delivery);

  const std::shared_ptr<Delivery> delivery_;
  std::thread thread_;
};

}  // namespace nelo
