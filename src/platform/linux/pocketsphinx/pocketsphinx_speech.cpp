/*
 * Supplies the default wiring for both speech interfaces: each factory without arguments passes
 * the default model roots and the same dictation settings to the overload that takes them, so both
 * interfaces use the same cache and dictation directories.
 */
#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"

#include "platform/linux/pocketsphinx/dictation_keeper.h"
#include "platform/linux/pocketsphinx/pocketsphinx_mean_cache.h"

namespace nelo {

namespace {

AnalyzerSettings dictationSettings() {
  AnalyzerSettings settings;
  settings.meanCache = CepstralMeanCache::defaultDirectory();
  settings.keptDictations = DictationKeeper::defaultDirectory();
  settings.formatText = true;
  return settings;
}

}  // namespace

std::unique_ptr<SpeechTranscription> makePocketSphinxTranscription() {
  return makePocketSphinxTranscription(defaultModelRoots(), dictationSettings());
}

std::unique_ptr<SpeechRecognition> makePocketSphinxRecognition() {
  return makePocketSphinxRecognition(defaultModelRoots(), dictationSettings());
}

}  // namespace nelo
