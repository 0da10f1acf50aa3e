#include "session/analyzer_session.h"

#include <utility>

#include "base/bcp47.h"
#include "base/task_runner.h"
#include "protocol/event_channel.h"
#include "session/capture_start.h"
#include "session/session_limits.h"

namespace nelo {

namespace {

Event downloadingEvent(const Event& progress) {
  return {{"type", "state"}, {"state", "downloading"}, {"progress", progress}};
}

}  // namespace

std::shared_ptr<AnalyzerSession> AnalyzerSession::make(Platform& platform, Locale locale,
                                                       std::optional<std::string> deviceUID) {
  return std::shared_ptr<AnalyzerSession>(
      new AnalyzerSession(platform, std::move(locale), std::move(deviceUID)));
}

AnalyzerSession::AnalyzerSession(Platform& platform, Locale locale, std::optional<std::string> uid)
    : platform_(platform),
      requested(std::move(locale)),
      engine(platform.makeAudioEngine()),
      meter(platform.wallClock()),
      deviceUID(std::move(uid)) {}

void AnalyzerSession::start(std::vector<std::string> contextual) {
  SpeechTranscription& speech = platform_.speechTranscription();

  emit(stateEvent("preparing"));

  const auto supported = speech.supportedLocale(requested);
  if (!supported) {
    fail("locale_unsupported", bcp47(requested) + " is not supported by the on-device transcriber");
  }
  const Locale& locale = *supported;

  const auto newTranscriber = speech.makeTranscriber(locale, {.volatileResults = true});
  {
    MutexLock guard(fieldsLock_);
    transcriber = newTranscriber;
  }
  const TranscriberModules modules{newTranscriber};

  if (speech.assetStatus(modules) != AssetStatus::installed) {
    auto request = speech.assetInstallationRequest(modules);
    if (!request.ok()) {
      fail("engine_failed", "model download failed: " + request.error().localizedDescription);
    }
    if (const auto pending = request.value()) {
      emit(downloadingEvent(0));
      Progress& progress = pending->progress();
      auto observation = progress.observeFractionCompleted(
          [&progress] { emit(downloadingEvent(progress.fractionCompleted())); });
      if (const auto error = pending->downloadAndInstall()) {
        fail("engine_failed", "model download failed: " + error->localizedDescription);
      }
      observation->invalidate();
    }
  }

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
  if (!target) fail("engine_failed", "no compatible audio format");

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
    markResultsEnded();
    return;
  }

  const auto results = newTranscriber->results();
  {
    MutexLock guard(fieldsLock_);
    resultsTask = std::make_shared<ResultsTask>(ResultsTask{results});
  }
  startTask([weakSelf = weak_from_this(), results] { resultsTaskBody(weakSelf, results); });

  if (const auto error = newAnalyzer->start(stream)) {
    // A stop or cancel may have finished the analyzer first: the dictation ends as they say.
    if (isStopping()) {
      markResultsEnded();
      return;
    }
    fail("engine_failed", "could not start: " + error->localizedDescription);
  }
  bool finalizeHere;
  {
    MutexLock guard(fieldsLock_);
    analyzerStarted_ = true;
    finalizeHere = finalizeWanted_;
  }
  if (finalizeHere) {
    (void)newAnalyzer->finalizeAndFinishThroughEndOfInput();  // the stop's wait reports the end
    return;
  }

  const auto capture = startEngine(*target);
  if (!capture.ok()) {
    if (isStopping()) return;  // capture is moot once the dictation ends
    fail("engine_failed", "could not start: " + capture.error().localizedDescription);
  }
  if (capture.value() == Capture::skipped) return;
  emit(stateEvent("listening"));
}

Expected<Capture> AnalyzerSession::startEngine(const AudioFormat& target) {
  const auto makeTap =
      [this, &target](const AudioFormat& inputFormat) -> Expected<std::optional<TapBlock>> {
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
        [weakSelf = weak_from_this(), rateRatio, target](std::shared_ptr<const PcmBuffer> buffer,
                                                         AudioTime /*when*/) {
          if (const auto self = weakSelf.lock()) self->tapBlock(*buffer, buffer, rateRatio, target);
        });
  };
  return startCapture(platform_.audioHardware(), *engine, deviceUID, makeTap,
                      [this] { return isStopping(); });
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
        if (self) self->markResultsEnded();
        return;
      case TranscriptionStep::Kind::failure: {
        if (!self) return;
        bool isStopping;
        {
          MutexLock guard(self->fieldsLock_);
          isStopping = self->stopping;
        }
        if (isStopping) {
          self->markResultsEnded();
          return;
        }
        self->eventWriter_.flush();
        fail("engine_failed", "transcription failed: " + step.error.localizedDescription);
      }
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
  eventWriter_.post({{"type", "partial"}, {"text", text}});
}

void AnalyzerSession::markResultsEnded() {
  Completion callback;
  {
    MutexLock guard(fieldsLock_);
    resultsEnded_ = true;
    callback = onResultsEnded;
  }
  if (callback) callback();
}

bool AnalyzerSession::isStopping() {
  MutexLock guard(fieldsLock_);
  return stopping;
}

std::string AnalyzerSession::transcript() {
  MutexLock guard(fieldsLock_);
  return finalized + volatile_;
}

void AnalyzerSession::stopAudio() {
  engine->inputNode().removeTap(0);
  engine->stop();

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

void AnalyzerSession::stop() {
  {
    MutexLock guard(fieldsLock_);
    stopping = true;
  }
  eventWriter_.post(stateEvent("finalizing"));
  stopAudio();

  // An analyzer that start has not started yet is finalized by start, once it has.
  std::shared_ptr<SpeechAnalyzer> startedAnalyzer;
  {
    MutexLock guard(fieldsLock_);
    finalizeWanted_ = true;
    if (analyzerStarted_) startedAnalyzer = analyzer;
  }
  if (startedAnalyzer) (void)startedAnalyzer->finalizeAndFinishThroughEndOfInput();

  waitFor(std::chrono::duration<double>(kStopWait).count(),
          [weakSelf = weak_from_this()](const Completion& done) {
            const auto self = weakSelf.lock();
            if (!self) return;
            bool ended;
            {
              MutexLock guard(self->fieldsLock_);
              ended = self->resultsEnded_;
              if (!ended) self->onResultsEnded = done;
            }
            // The results may well have ended while finalize ran: the transcript is complete now.
            if (ended) done();
          });
  // The partials a slow host has still to read come first; the transcript is complete already.
  eventWriter_.flush();
  emitAndExit({{"type", "final"}, {"text", transcript()}}, 0);
}

void AnalyzerSession::cancel() {
  {
    MutexLock guard(fieldsLock_);
    stopping = true;
  }
  stopAudio();

  std::shared_ptr<ResultsTask> task;
  std::shared_ptr<SpeechAnalyzer> activeAnalyzer;
  {
    MutexLock guard(fieldsLock_);
    task = resultsTask;
    activeAnalyzer = analyzer;
  }
  if (task) task->cancel();
  if (activeAnalyzer) activeAnalyzer->cancelAndFinishNow();
  emitAndExit(stateEvent("cancelled"), 0);
}

}  // namespace nelo
