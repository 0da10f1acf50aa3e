/*
 * Runs recorded samples through the two PocketSphinx speech interfaces and brings their
 * asynchronous answers back as one string. The transcriber path reads results on a second thread
 * while the calling thread feeds and closes the input stream; the recogniser path hands over one
 * filled buffer and waits for its callback. Both waits are bounded by kHangBound, so a stuck
 * engine becomes a test failure.
 */
#include "dictate_samples.h"

#include <gtest/gtest.h>

#include <future>

#include "model_fixtures.h"
#include "recordings.h"

namespace nelo::test {

std::string transcribeSamples(const std::vector<int16_t>& samples, std::vector<std::string> phrases,
                              const AnalyzerSettings& settings) {
  const auto speech = makePocketSphinxTranscription({kSystemModels, std::nullopt}, settings);
  const auto transcriber = speech->makeTranscriber(Locale{"en-US"}, {.volatileResults = true});
  const auto analyzer = speech->makeAnalyzer({transcriber});
  EXPECT_EQ(analyzer->setContext({{{AnalysisContext::general, std::move(phrases)}}}), std::nullopt);
  const auto results = transcriber->results();
  // The reader starts before any audio goes in and ends at the first step that is not a result. It
  // holds its own copy of the results pointer.
  auto collected = std::async(std::launch::async, [results] {
    std::string finalized;
    for (TranscriptionStep step;
         (step = results->next()).kind == TranscriptionStep::Kind::result;) {
      // Volatile results are requested above but skipped here, as counting them too would repeat
      // words in the text.
      if (step.result.isFinal) finalized += step.result.text;
    }
    return finalized;
  });
  const auto stream = std::make_shared<AnalyzerInputStream>();
  EXPECT_EQ(analyzer->start(stream), std::nullopt);
  feed(*stream, samples);
  stream->finish();
  (void)analyzer->finalizeAndFinishThroughEndOfInput();
  if (collected.wait_for(kHangBound) != std::future_status::ready) {
    ADD_FAILURE() << "hung";
    // Without the cancel, a reader still waiting in next() would block the get() below.
    results->cancel();
  }
  return collected.get();
}

std::string recogniseSamples(const std::vector<int16_t>& samples, std::vector<std::string> phrases,
                             const AnalyzerSettings& settings) {
  const auto recognition = makePocketSphinxRecognition({kSystemModels, std::nullopt}, settings);
  const auto request = recognition->makeRequest();
  request->setContextualStrings(std::move(phrases));
  std::promise<std::string> final;
  const auto task = recognition->makeRecognizer(Locale{"en-US"})
                        ->recognitionTask(request, [&final](const RecognitionResult* result,
                                                            const PlatformError* error) {
                          if (error) final.set_value("error: " + error->localizedDescription);
                          if (result && result->isFinal) final.set_value(result->formattedString);
                        });
  const auto buffer = PcmBuffer::make({16000, 1, SampleFormat::float32}, uint32_t(samples.size()));
  for (size_t i = 0; i < samples.size(); ++i) {
    // Scales 16-bit samples into -1.0 up to just under 1.0: -32768 becomes -1.0 and 16384 becomes
    // 0.5.
    buffer->floatChannelData()[0][i] = float(samples[i]) / 32768.0f;
  }
  buffer->setFrameLength(uint32_t(samples.size()));
  request->append(buffer);
  request->endAudio();
  auto text = final.get_future();
  if (text.wait_for(kHangBound) != std::future_status::ready) {
    ADD_FAILURE() << "hung";
    task->cancel();
    return {};
  }
  return text.get();
}

}  // namespace nelo::test
