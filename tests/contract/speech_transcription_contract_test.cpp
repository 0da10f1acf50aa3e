// The transcription contract (session/speech_transcription.h), the same cases on every platform:
// the analyzer and its input stream, and the transcriber's result sequence, in every order that
// a stop or cancel overtaking a start can produce; each order ends with the transcript it owes,
// that of the recording the analysis heard after a stop, none after a cancel.
#include <gtest/gtest.h>

#include <algorithm>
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

// One analysis, built as the session builds it; the recording waits in its stream from the
// start.
struct Analysis {
  explicit Analysis(const SpeechBackend& backend)
      : rig(backend.make()),
        transcription(*rig.transcription),
        transcriber(transcription.makeTranscriber(
            transcription.supportedLocale(Locale{"en-US"}).value_or(Locale{"en-US"}),
            {.volatileResults = true})),
        analyzer(transcription.makeAnalyzer({transcriber})) {
    static const auto recording = readSamples(kGoForward.file);
    feed(*stream, recording);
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

// The transcript the final results of a sequence make: each utterance's final text carries its
// own separator.
std::string finalText(const std::vector<TranscriptionStep>& steps) {
  std::string text;
  for (const auto& step : steps) {
    if (step.kind == TranscriptionStep::Kind::result && step.result.isFinal) {
      text += step.result.text;
    }
  }
  return text;
}

bool hasFinal(const std::vector<TranscriptionStep>& steps) {
  return std::any_of(steps.begin(), steps.end(), [](const TranscriptionStep& step) {
    return step.kind == TranscriptionStep::Kind::result && step.result.isFinal;
  });
}

TEST_P(SpeechTranscriptionContract, EveryOrderOfStartStopAndCancelEndsWithTheTranscriptOwed) {
  using enum AnalyzerCall;
  // What the results hold: the transcript of the recording, no final result, or either (a
  // cancel that comes after the stop returned may overtake the results still in delivery).
  enum class Final { heard, none, heardOrNone };
  const struct {
    const char* name;
    std::vector<AnalyzerCall> calls;
    Final expected;
  } orders[] = {
      {"stop while listening", {start, finishInput, finalize}, Final::heard},
      {"cancel while listening", {start, finishInput, cancel}, Final::none},
      {"stop before the analyzer starts", {finalize, start}, Final::none},
      {"stop after the stream was made, before the analyzer starts",
       {finishInput, finalize, start},
       Final::none},
      {"cancel before the analyzer starts", {cancel, start}, Final::none},
      {"stop with no analysis at all", {finalize}, Final::none},
      {"cancel with no analysis at all", {cancel}, Final::none},
      {"stop twice", {start, finishInput, finalize, finishInput, finalize}, Final::heard},
      {"cancel after stop", {start, finishInput, finalize, cancel}, Final::heardOrNone},
      {"stop after cancel", {start, finishInput, cancel, finalize}, Final::none},
      {"stop with the input still open", {start, finalize}, Final::heard},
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
    switch (order.expected) {
      case Final::heard:
        EXPECT_EQ(finalText(steps), GetParam().heardText);
        break;
      case Final::none:
        EXPECT_FALSE(hasFinal(steps)) << "a final result nothing owed: " << finalText(steps);
        break;
      case Final::heardOrNone:
        if (hasFinal(steps)) {
          EXPECT_EQ(finalText(steps), GetParam().heardText);
        }
        break;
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
  EXPECT_EQ(finalText(early), GetParam().heardText);
  // What it took is gone: a later consumer finds only the end.
  EXPECT_EQ(analysis.steps().size(), 2u) << "results delivered twice";
  analysis.analyzer.reset();
  GetParam().settle();
}

}  // namespace
}  // namespace nelo::test
