#include "session/analyzer_session.h"

#include <utility>

#include "base/bcp47.h"
#include "base/task_runner.h"

namespace nelo {

// finalize returns once the analysis has taken in all the audio; the results end after it.
AnalyzerSession::AnalyzerSession(SessionSetup setup)
    : SessionCore(std::move(setup), StopBound::fromEndOfInput) {}

void AnalyzerSession::start(std::vector<std::string> contextual) {
  SpeechTranscription& speech = platform_.speechTranscription();

  reports_.state(DictationState::preparing);

  const auto supported = speech.supportedLocale(requested);
  if (!supported) {
    reports_.failed("locale_unsupported",
                    bcp47(requested) + " is not supported by the on-device transcriber");
    return;
  }
  const Locale& locale = *supported;

  const auto newTranscriber = speech.makeTranscriber(locale, {.volatileResults = true});
  {
    MutexLock guard(fieldsLock_);
    transcriber = newTranscriber;
  }
  const TranscriberModules modules{newTranscriber};
  if (!installModel(speech, modules)) return;

  (void)speech.reserve(locale);  // a refused reservation does not stop a dictation

  const auto newAnalyzer = speech.makeAnalyzer(modules);
  {
    MutexLock guard(fieldsLock_);
    analyzer = newAnalyzer;
  }

  if (!contextual.empty()) {
    AnalysisContext context;
    context.contextualStrings[AnalysisContext::general] = std::move(contextual);
    (void)newAnalyzer->setContext(context);  // phrases only help; failing to apply them is fine
  }

  const auto target = speech.bestAvailableAudioFormat(modules);
  if (!target) {
    reports_.failed("engine_failed", "no compatible audio format");
    return;
  }

  // A stop or cancel that came before the stream exists has ended the audio already, so nothing
  // could ever be heard: give up here instead of starting analysis and capture after the end.
  const auto stream = std::make_shared<AnalyzerInputStream>();
  bool ended;
  {
    MutexLock guard(fieldsLock_);
    ended = stopping;
    if (!ended) input = stream;
  }
  if (ended) {
    recognitionEnded();
    return;
  }

  const auto results = newTranscriber->results();
  {
    MutexLock guard(fieldsLock_);
    resultsTask = std::make_shared<ResultsTask>(ResultsTask{results});
  }
  startTask([weakSession = weakSelf<AnalyzerSession>(), results] {
    resultsTaskBody(weakSession, results);
  });

  if (const auto error = newAnalyzer->start(stream)) {
    // A stop or cancel may have finished the analyzer first: the dictation ends as they say.
    if (isStopping()) {
      recognitionEnded();
      return;
    }
    reports_.failed("engine_failed", "could not start: " + error->localizedDescription);
    return;
  }
  if (recogniserRuns()) {
    endRecognitionInput();  // the stop's wait reports the end
    return;
  }
  startCaptureAndListen(makeTap(*target), "could not start: ");
}

bool AnalyzerSession::installModel(SpeechTranscription& speech, const TranscriberModules& modules) {
  if (speech.assetStatus(modules) == AssetStatus::installed) return true;
  auto request = speech.assetInstallationRequest(modules);
  if (!request.ok()) {
    reports_.failed("engine_failed",
                    "model download failed: " + request.error().localizedDescription);
    return false;
  }
  const auto pending = request.value();
  if (!pending) return true;
  reports_.state(DictationState::downloading);
  Progress& progress = pending->progress();
  auto observation = progress.observeFractionCompleted(
      [this, &progress] { reports_.downloadProgress(progress.fractionCompleted()); });
  if (const auto error = pending->downloadAndInstall()) {
    reports_.failed("engine_failed", "model download failed: " + error->localizedDescription);
    return false;
  }
  observation->invalidate();
  return true;
}

TapMaker AnalyzerSession::makeTap(const AudioFormat& target) {
  return [this, target](const AudioFormat& inputFormat) -> Expected<std::optional<TapBlock>> {
    if (!(inputFormat.sampleRate > 0)) return PlatformError{"no input device", "nelo-speech", 1};
    std::shared_ptr<AudioConverter> newConverter =
        platform_.makeAudioConverter(inputFormat, target);
    {
      MutexLock guard(fieldsLock_);
      if (stopping) return std::optional<TapBlock>();
      converter = newConverter;
    }
    const double rateRatio = target.sampleRate / inputFormat.sampleRate;
    return std::optional<TapBlock>(
        [weakSession = weakSelf<AnalyzerSession>(), rateRatio, target](
            std::shared_ptr<const PcmBuffer> buffer, AudioTime /*when*/) {
          if (const auto self = weakSession.lock()) {
            self->tapBlock(*buffer, buffer, rateRatio, target);
          }
        });
  };
}

void AnalyzerSession::tapBlock(const PcmBuffer& buffer,
                               const std::shared_ptr<const PcmBuffer>& shared, double rateRatio,
                               const AudioFormat& target) {
  std::shared_ptr<AudioConverter> activeConverter;
  {
    MutexLock guard(fieldsLock_);
    // What the microphone hears after "stop" is not part of the dictation. Checked before the
    // converter is touched, so stopAudio's drain never runs beside a conversion.
    if (stopping) return;
    activeConverter = converter;
  }
  meter.report(buffer);
  if (!activeConverter) return;

  // Room for the whole converted buffer plus some slack, so one call takes in all of it.
  const double expected = double(buffer.frameLength()) * rateRatio;
  if (!(expected >= 0 && expected < double(UINT32_MAX - 32))) return;
  const auto output = PcmBuffer::make(target, uint32_t(expected) + 32);
  if (!output) return;

  bool handedOver = false;
  MaybeError error;
  activeConverter->convert(*output, error,
                           [&](uint32_t /*packetCount*/,
                               ConverterInputStatus& status) -> std::shared_ptr<const PcmBuffer> {
                             if (handedOver) {
                               status = ConverterInputStatus::noDataNow;
                               return nullptr;
                             }
                             handedOver = true;
                             status = ConverterInputStatus::haveData;
                             return shared;
                           });
  if (error || output->frameLength() == 0) return;

  std::shared_ptr<AnalyzerInputStream> stream;
  {
    MutexLock guard(fieldsLock_);
    stream = input;
  }
  if (stream) stream->yield(output);
}

void AnalyzerSession::resultsTaskBody(std::weak_ptr<AnalyzerSession> weakSession,
                                      std::shared_ptr<TranscriptionResults> results) {
  for (;;) {
    const TranscriptionStep step = results->next();
    const auto self = weakSession.lock();
    switch (step.kind) {
      case TranscriptionStep::Kind::result:
        if (self) self->handle(step.result);
        continue;
      case TranscriptionStep::Kind::end:
        if (self) self->recognitionEnded();
        return;
      case TranscriptionStep::Kind::failure:
        if (self && !self->recognitionEndedIfStopping()) {
          self->reports_.failed("engine_failed",
                                "transcription failed: " + step.error.localizedDescription);
        }
        return;
    }
  }
}

void AnalyzerSession::handle(const TranscriptionResult& result) {
  std::string text;
  {
    MutexLock guard(fieldsLock_);
    if (result.isFinal) {
      finalized += result.text;
      volatile_.clear();
    } else {
      volatile_ = result.text;
    }
    text = finalized + volatile_;
  }
  reports_.partial(text);
}

std::string AnalyzerSession::transcript() {
  MutexLock guard(fieldsLock_);
  return finalized + volatile_;
}

// stopAudio's own part, once the tap is gone and the engine stopped: what the converter holds
// back, then the end of the stream.
void AnalyzerSession::captureEnded() {
  std::shared_ptr<AnalyzerInputStream> stream;
  std::shared_ptr<AudioConverter> activeConverter;
  {
    MutexLock guard(fieldsLock_);
    stream = std::exchange(input, nullptr);
    // Taken away, so that only one drain ever runs and no late tap call converts again.
    activeConverter = std::exchange(converter, nullptr);
  }
  if (!stream) return;
  // The resampler holds back a few milliseconds; they are the end of the last word.
  if (activeConverter) {
    for (;;) {
      auto tail = PcmBuffer::make(activeConverter->outputFormat(), 4096);
      MaybeError error;
      if (!tail) break;
      activeConverter->drain(*tail, error);
      if (error || tail->frameLength() == 0) break;
      stream->yield(tail);
    }
  }
  stream->finish();
}

void AnalyzerSession::endRecognitionInput() {
  std::shared_ptr<SpeechAnalyzer> running;
  {
    MutexLock guard(fieldsLock_);
    running = analyzer;
  }
  (void)running->finalizeAndFinishThroughEndOfInput();  // an error only ends the results sooner
}

void AnalyzerSession::abandonRecognition() {
  std::shared_ptr<ResultsTask> task;
  std::shared_ptr<SpeechAnalyzer> activeAnalyzer;
  {
    MutexLock guard(fieldsLock_);
    task = resultsTask;
    activeAnalyzer = analyzer;
  }
  if (task) task->cancel();
  if (activeAnalyzer) activeAnalyzer->cancelAndFinishNow();
}

}  // namespace nelo
