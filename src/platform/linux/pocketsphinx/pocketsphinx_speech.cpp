#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"

#include "platform/linux/pocketsphinx/dictation_keeper.h"
#include "platform/linux/pocketsphinx/pocketsphinx_mean_cache.h"
#include "storage/profile_store.h"
#include "storage/user_folders.h"

namespace nelo {

namespace {

AnalyzerSettings dictationSettings() {
  AnalyzerSettings settings;
  settings.meanCache = CepstralMeanCache::defaultDirectory();
  settings.keptDictations = DictationKeeper::defaultDirectory();
  settings.profileTrials = profileTrialsFolder();
  settings.formatText = true;
  settings.learnedModel = true;
  return settings;
}

// The engine's start finishes a profile install that a kill interrupted, as nelo-dictate's does,
// before any model is looked at.
ModelRoots recoveredModelRoots() {
  ModelRoots roots = defaultModelRoots();
  if (roots.user) recoverProfiles(*roots.user);
  return roots;
}

}  // namespace

std::unique_ptr<SpeechTranscription> makePocketSphinxTranscription() {
  return makePocketSphinxTranscription(recoveredModelRoots(), dictationSettings());
}

std::unique_ptr<SpeechRecognition> makePocketSphinxRecognition() {
  return makePocketSphinxRecognition(recoveredModelRoots(), dictationSettings());
}

}  // namespace nelo
