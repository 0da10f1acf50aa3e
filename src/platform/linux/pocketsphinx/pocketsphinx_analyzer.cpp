#include "platform/linux/pocketsphinx/pocketsphinx_analyzer.h"

#include "base/diagnostic.h"
#include "platform/linux/pocketsphinx/pocketsphinx_mean_cache.h"
#include "platform/linux/pocketsphinx/pocketsphinx_model_check.h"
#include "platform/linux/pocketsphinx/pocketsphinx_utterances.h"
#include "storage/learned_model.h"
#include "text/dictation_formatter.h"
#include "text/writing_rules.h"

namespace nelo {

PocketSphinxAnalyzer::PocketSphinxAnalyzer(std::optional<InstalledModel> model,
                                           std::shared_ptr<ResultQueue> results,
                                           AnalyzerSettings settings)
    : model_(std::move(model)), results_(std::move(results)), settings_(std::move(settings)) {}

PocketSphinxAnalyzer::~PocketSphinxAnalyzer() {
  cancelAndFinishNow();
  if (thread_.joinable()) thread_.join();
}

MaybeError PocketSphinxAnalyzer::setContext(const AnalysisContext& context) {
  // Kept until the model is loaded, on the decoding thread: mixing the phrases into the search
  // there holds up neither the caller nor "listening".
  MutexLock guard(mutex_);
  if (phrasesTaken_) {
    return PlatformError{"contextual phrases apply only from the start of the analysis"};
  }
  phrases_.clear();
  for (const auto& [tag, strings] : context.contextualStrings) {
    phrases_.insert(phrases_.end(), strings.begin(), strings.end());
  }
  return std::nullopt;
}

MaybeError PocketSphinxAnalyzer::start(std::shared_ptr<AnalyzerInputStream> inputSequence) {
  MutexLock guard(mutex_);
  // A stop or cancel that overtook the start has already ended the results: nothing to analyse.
  if (finalized_ || cancelled_) return std::nullopt;
  if (started_) return PlatformError{"the analyzer is already running"};
  started_ = true;
  input_ = inputSequence;
  thread_ = std::thread([this, inputSequence] { decode(inputSequence); });
  return std::nullopt;
}

void PocketSphinxAnalyzer::decode(std::shared_ptr<AnalyzerInputStream> input) {
  const auto model = usableModel();
  auto decoder = model.ok() ? loadDecoder(model.value()) : model.error();
  if (!decoder.ok()) {
    // A bad model can fail within milliseconds, before the dictation is even listening. Say
    // so once audio flows (or the input ends): capture, and so "listening", has begun by then.
    (void)input->next();
    finishWith({TranscriptionStep::Kind::failure, {}, decoder.error()});
    return;
  }
  // What the user learnt only ever helps: a model that cannot serve is worth a note, never an
  // error.
  if (const auto& note = decoder.value()->learnedModelNote()) writeDiagnostic(*note);
  std::optional<DictationKeeper> keeper;
  if (settings_.keptDictations) {
    keeper = DictationKeeper::forModel(*settings_.keptDictations, model.value());
  }
  std::optional<ProfileTrial> trial;
  if (settings_.profileTrials) {
    trial = ProfileTrial::forModel(*settings_.profileTrials, model.value());
  }
  if (auto error = decodeAll(*input, *decoder.value(), model.value().tag,
                             keeper ? &*keeper : nullptr, trial ? &*trial : nullptr)) {
    finishWith({TranscriptionStep::Kind::failure, {}, *error});
    return;
  }
  if (!isCancelled()) {
    if (settings_.meanCache) {
      CepstralMeanCache(*settings_.meanCache).store(model.value(), decoder.value()->cepstralMean());
    }
    if (keeper) keeper->save();
    if (trial) trial->judge(installedHelper("nelo-speech-replay"), settings_.meanCache);
  }
  finishWith({TranscriptionStep::Kind::end, {}, {}});
}

Expected<InstalledModel> PocketSphinxAnalyzer::usableModel() const {
  if (!model_) return PlatformError{"no speech model is installed for this language"};
  if (!model_->perUser) return *model_;
  auto problem = verifyPerUserModel(*model_, settings_.modelChecker);
  if (!problem) return *model_;
  if (!model_->general) return *problem;
  // The dictation goes on with the general model; the user learns why it is not theirs.
  writeDiagnostic(problem->localizedDescription + "; dictating with the general model");
  return *model_->general;
}

Expected<std::unique_ptr<PocketSphinxDecoder>> PocketSphinxAnalyzer::loadDecoder(
    const InstalledModel& model) {
  DecoderSettings decoderSettings = settings_.decoder;
  {
    MutexLock guard(mutex_);
    decoderSettings.phrases = phrases_;
    phrasesTaken_ = true;
  }
  if (settings_.learnedModel) decoderSettings.learnedModel = learnedModelFile(model.tag);
  decoderSettings.initialMean =
      startingMean(model, settings_.meanCache, std::move(decoderSettings.initialMean));
  return PocketSphinxDecoder::load(model, decoderSettings);
}

MaybeError PocketSphinxAnalyzer::decodeAll(AnalyzerInputStream& input, PocketSphinxDecoder& decoder,
                                           const std::string& tag, DictationKeeper* keeper,
                                           ProfileTrial* trial) {
  std::optional<DictationFormatter> formatter;
  if (settings_.formatText) {
    // The host's spellings first: of equal phrases the first one wins.
    std::vector<std::string> spellings;
    {
      MutexLock guard(mutex_);
      spellings = phrases_;
    }
    for (const auto& [heard, written] : decoder.learnedSpellings()) spellings.push_back(written);
    formatter.emplace(writingRulesFor(tag), spellings);
  }
  UtteranceTracker tracker(
      decoder,
      [this, &formatter, trial](const TranscriptionResult& result) {
        if (result.isFinal && trial) trial->heard(result.text);
        if (!result.isFinal && !settings_.volatileResults) return;
        if (!formatter) return results_->push(result);
        results_->push({formatter->format(result.text, result.isFinal), result.isFinal});
      },
      keeper);
  if (auto error = tracker.begin()) return error;
  std::vector<int16_t> samples;
  while (const auto buffer = input.next()) {
    if (isCancelled()) return std::nullopt;
    const AudioFormat& format = buffer->format();
    if (format.sampleRate != double(UtteranceTracker::kSampleRate)) {
      return PlatformError{"the audio does not arrive at 16 kHz"};
    }
    const std::span<const int16_t> block = [&]() -> std::span<const int16_t> {
      if (const auto* ints = buffer->int16ChannelData()) {
        return {ints[0], buffer->frameLength()};
      }
      toInt16({buffer->floatChannelData()[0], buffer->frameLength()}, samples);
      return samples;
    }();
    if (trial) trial->hear(block);
    if (auto error = tracker.feed(block)) return error;
  }
  if (isCancelled()) return std::nullopt;
  return tracker.finish();
}

bool PocketSphinxAnalyzer::isCancelled() {
  MutexLock guard(mutex_);
  return cancelled_;
}

void PocketSphinxAnalyzer::finishWith(TranscriptionStep last) {
  // The results end before a waiting finalize returns, so its caller finds them over.
  if (last.kind == TranscriptionStep::Kind::failure) {
    results_->fail(last.error);
  } else {
    results_->end();
  }
  {
    MutexLock guard(mutex_);
    if (last.kind == TranscriptionStep::Kind::failure) decodeError_ = last.error;
    inputDone_ = true;
  }
  changed_.notify_all();
}

MaybeError PocketSphinxAnalyzer::finalizeAndFinishThroughEndOfInput() {
  std::shared_ptr<AnalyzerInputStream> input;
  {
    MutexLock guard(mutex_);
    if (cancelled_) return std::nullopt;
    finalized_ = true;
    input = input_;
    if (!started_) {
      // Nothing was analysed and nothing will be: the results are over now.
      started_ = true;
      inputDone_ = true;
      results_->end();
    }
  }
  // Everything queued so far is the end of the input.
  if (input) input->finish();

  MutexLock lock(mutex_);
  while (!cancelled_ && !inputDone_) lock.wait(changed_);
  return decodeError_;
}

void PocketSphinxAnalyzer::cancelAndFinishNow() {
  std::shared_ptr<AnalyzerInputStream> input;
  {
    MutexLock guard(mutex_);
    cancelled_ = true;
    input = input_;
  }
  changed_.notify_all();
  // Wakes the decoding thread if it waits for audio; it leaves at its next look.
  if (input) input->finish();
  results_->end();
}

}  // namespace nelo
