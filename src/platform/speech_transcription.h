#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "base/locale.h"
#include "platform/analyzer_input_stream.h"
#include "platform/audio_format.h"

namespace nelo {

// The newer speech interface: a transcriber module fed by an analyzer, with model assets that
// may have to be installed first. Every call may come from any thread.

struct TranscriptionResult {
  std::string text;
  bool isFinal = false;
};

// One step of a transcriber's result sequence.
struct TranscriptionStep {
  enum class Kind { result, end, failure };
  Kind kind = Kind::end;
  TranscriptionResult result;  // with Kind::result
  PlatformError error;         // with Kind::failure
};

// The transcriber's results as one sequence, consumed by one task; every results() call of a
// transcriber returns the same sequence, and what one consumer took is gone.
class TranscriptionResults {
 public:
  virtual ~TranscriptionResults() = default;
  // Blocks until the next result, the end of the sequence, or its failure. The sequence ends (or
  // fails) once the analysis is over (see SpeechAnalyzer), with every result before the end and
  // none after it; from then on every call returns the same end or failure at once, also for a
  // consumer that asks only after the end.
  virtual TranscriptionStep next() = 0;
  // Cancels the consuming task: a waiting and every later next() returns the end at once,
  // whatever the analysis still does.
  virtual void cancel() = 0;
};

struct TranscriberReportingOptions {
  bool volatileResults = false;  // also deliver non-final results
};

class SpeechTranscriber {
 public:
  virtual ~SpeechTranscriber() = default;
  virtual std::shared_ptr<TranscriptionResults> results() = 0;
};

using TranscriberModules = std::vector<std::shared_ptr<SpeechTranscriber>>;

enum class AssetStatus { unsupported, supported, downloading, installed };

// Ends a progress observation. After invalidate() returns no callback runs, and a running one
// has finished; destroying the observation invalidates it.
class ProgressObservation {
 public:
  virtual ~ProgressObservation() = default;
  virtual void invalidate() = 0;
};

class Progress {
 public:
  virtual ~Progress() = default;
  virtual double fractionCompleted() = 0;
  // Calls onChange on every change of fractionCompleted, on any thread, without an initial call.
  virtual std::unique_ptr<ProgressObservation> observeFractionCompleted(
      std::function<void()> onChange) = 0;
};

// A pending model download.
class AssetInstallationRequest {
 public:
  virtual ~AssetInstallationRequest() = default;
  virtual Progress& progress() = 0;
  // Blocks until the model is installed or the download failed.
  virtual MaybeError downloadAndInstall() = 0;
};

// Phrases the analyzer should favour, by tag.
struct AnalysisContext {
  static constexpr const char* general = "general";
  std::map<std::string, std::vector<std::string>> contextualStrings;
};

// One analysis, run at most once. A stop or cancel may overtake the start that is still building
// it, so the calls come in any order; the analysis is over at the first finalize or cancel, or
// once its input stream is finished and analysed, and its result sequence then ends.
class SpeechAnalyzer {
 public:
  virtual ~SpeechAnalyzer() = default;
  virtual MaybeError setContext(const AnalysisContext& context) = 0;
  // Returns once analysis runs; then keeps consuming the stream until it is finished. After a
  // finalize or cancel it does nothing and returns no error: it neither reads nor keeps the
  // stream, and no result comes from it.
  virtual MaybeError start(std::shared_ptr<AnalyzerInputStream> inputSequence) = 0;
  // Finishes the input (what is queued is the rest of it), analyses it and returns when that is
  // done; the result sequence then ends, or fails when the analysis failed, with no further
  // call needed, possibly before this returns. Before any start there is nothing to analyse:
  // the sequence ends with no result. A second call only waits for the first; after a cancel it
  // returns at once. The error it returns is for information only.
  virtual MaybeError finalizeAndFinishThroughEndOfInput() = 0;
  // Abandons analysis: the input is not read any further, no result of the analysis comes, and
  // the sequence ends (the simulator first plays what its scenario anchors on the cancel).
  // Later calls change nothing.
  virtual void cancelAndFinishNow() = 0;
};

// The service's static operations.
class SpeechTranscription {
 public:
  virtual ~SpeechTranscription() = default;
  virtual std::optional<Locale> supportedLocale(const Locale& equivalentTo) = 0;
  virtual std::shared_ptr<SpeechTranscriber> makeTranscriber(
      const Locale& locale, const TranscriberReportingOptions& reportingOptions) = 0;
  virtual AssetStatus assetStatus(const TranscriberModules& modules) = 0;
  // A pending download, or null when nothing has to be installed.
  virtual Expected<std::shared_ptr<AssetInstallationRequest>> assetInstallationRequest(
      const TranscriberModules& modules) = 0;
  virtual Expected<bool> reserve(const Locale& locale) = 0;
  virtual std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const TranscriberModules& modules) = 0;
  // The format all audio must be converted to, or none.
  virtual std::optional<AudioFormat> bestAvailableAudioFormat(
      const TranscriberModules& modules) = 0;
  virtual std::vector<Locale> supportedLocales() = 0;
  virtual std::vector<Locale> installedLocales() = 0;
};

}  // namespace nelo
