// The transcription contract (session/speech_transcription.h), the same cases on every platform:
// the analyzer and its input stream, and the transcriber's result sequence, in every order that
// a stop or cancel overtaking a start can produce.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "contract/speech_contract.h"
#include "linux/recordings.h"

namespace nelo::test {
namespace {

// The session's calls, as stop and cancel make them while start may be in any step.
enum class AnalyzerCall {
  start,          // start(inputSequence:)
  finishInput,    // stop or cancel ends the stream that start made
  finalize,       // stop
  cancel,         // cancel: cancelAndFinishNow()
  cancelResults,  // cancel: the results task is cancelled
};

// One analysis, built as the session builds it; a buffer waits in its stream from the start.
struct Analysis {
  explicit Analysis(const SpeechBackend& backend)
      : rig(backend.make()),
        transcription(*rig.transcription),
        transcriber(transcription.makeTranscriber(
            transcription.supportedLocale(Locale{"en-US"}).value_or(Locale{"en-US"}),
            {.volatileResults = true})),
        analyzer(transcription.makeAnalyzer({transcriber})) {
    feed(*stream, silence(0.05));
  }

  void perform(AnalyzerCall call) {
    switch (call) {
      case AnalyzerCall::start:
        EXPECT_EQ(analyzer->start(stream), std::nullopt) << "start refused";
        return;
      case AnalyzerCall::finishInput:
        stream->finish();
        return;
      case AnalyzerCall::finalize:
        (void)analyzer->finalizeAndFinishThroughEndOfInput();
        return;
      case AnalyzerCall::cancel:
        analyzer->cancelAndFinishNow();
        return;
      case AnalyzerCall::cancelResults:
        transcriber->results()->cancel();
        return;
    }
  }

  // Every step of the result sequence up to its end or failure, fetched from a sequence
  // requested now; then one more step, which must be the same end.
  std::vector<TranscriptionStep> steps() {
    auto taken = std::async(std::launch::async, [results = transcriber->results()] {
      std::vector<TranscriptionStep> steps;
      do {
        steps.push_back(results->next());
      } while (steps.back().kind == TranscriptionStep::Kind::result);
      steps.push_back(results->next());
      return steps;
    });
    if (taken.wait_for(kHangBound) != std::future_status::ready) {
      ADD_FAILURE() << "the result sequence never ended";
      transcriber->results()->cancel();
    }
    return taken.get();
  }

  SpeechRig rig;
  SpeechTranscription& transcription;
  std::shared_ptr<SpeechTranscriber> transcriber;
  std::shared_ptr<SpeechAnalyzer> analyzer;
  std::shared_ptr<AnalyzerInputStream> stream = std::make_shared<AnalyzerInputStream>();
};

TEST_P(SpeechTranscriptionContract, EveryOrderOfStartStopAndCancelEndsTheResults) {
  using enum AnalyzerCall;
  const struct {
    const char* name;
    std::vector<AnalyzerCall> calls;
  } orders[] = {
      {"stop while listening", {start, finishInput, finalize}},
      {"cancel while listening", {start, finishInput, cancel}},
      {"stop before the analyzer starts", {finalize, start}},
      {"stop after the stream was made, before the analyzer starts",
       {finishInput, finalize, start}},
      {"cancel before the analyzer starts", {cancel, start}},
      {"stop with no analysis at all", {finalize}},
      {"cancel with no analysis at all", {cancel}},
      {"stop twice", {start, finishInput, finalize, finishInput, finalize}},
      {"cancel after stop", {start, finishInput, finalize, cancel}},
      {"stop after cancel", {start, finishInput, cancel, finalize}},
      {"stop with the input still open", {start, finalize}},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.name);
    Analysis analysis(GetParam());
    bool analysisOver = false;
    bool startCameLate = false;
    for (const AnalyzerCall call : order.calls) {
      if (call == AnalyzerCall::start) startCameLate = analysisOver;
      if (call == AnalyzerCall::finalize || call == AnalyzerCall::cancel) analysisOver = true;
      analysis.perform(call);
    }
    if (startCameLate) {
      // A start after the end reads nothing: it does not even keep the stream.
      EXPECT_EQ(analysis.stream.use_count(), 1) << "the late start holds the stream";
      analysis.stream->finish();
      EXPECT_NE(analysis.stream->next(), nullptr) << "the late start read the audio";
    }

    // Requested after the end: the sequence is over and stays so.
    const auto steps = analysis.steps();
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[steps.size() - 2].kind, TranscriptionStep::Kind::end);
    EXPECT_EQ(steps.back().kind, TranscriptionStep::Kind::end);
    if (startCameLate || order.calls.size() == 1) {
      EXPECT_EQ(steps.size(), 2u) << "results from an analysis that never ran";
    }
    analysis.analyzer.reset();
    GetParam().settle();
  }
}

TEST_P(SpeechTranscriptionContract, ACancelledResultsTaskEndsAtOnceWhileAnalysisRuns) {
  Analysis analysis(GetParam());
  analysis.perform(AnalyzerCall::start);
  analysis.perform(AnalyzerCall::cancelResults);
  const auto results = analysis.transcriber->results();
  EXPECT_EQ(results->next().kind, TranscriptionStep::Kind::end);
  EXPECT_EQ(results->next().kind, TranscriptionStep::Kind::end);
  analysis.perform(AnalyzerCall::cancel);
  analysis.analyzer.reset();
  GetParam().settle();
}

TEST_P(SpeechTranscriptionContract, TheResultsAreOneSequenceTakenOnce) {
  Analysis analysis(GetParam());
  EXPECT_EQ(analysis.transcriber->results(), analysis.transcriber->results());
  // A consumer that waits from before the start, as the session's results task does.
  auto waiting = std::async(std::launch::async, [&] { return analysis.steps(); });
  analysis.perform(AnalyzerCall::start);
  analysis.perform(AnalyzerCall::finishInput);
  analysis.perform(AnalyzerCall::finalize);
  ASSERT_EQ(waiting.wait_for(kHangBound), std::future_status::ready);
  const auto early = waiting.get();
  EXPECT_EQ(early.back().kind, TranscriptionStep::Kind::end);
  // What it took is gone: a later consumer finds only the end.
  EXPECT_EQ(analysis.steps().size(), 2u) << "results delivered twice";
  analysis.analyzer.reset();
  GetParam().settle();
}

}  // namespace
}  // namespace nelo::test
