#pragma once

#include <memory>

#include "platform/linux/pocketsphinx/model_catalogue.h"
#include "platform/linux/pocketsphinx/pocketsphinx_analyzer.h"
#include "platform/speech_recognition.h"
#include "platform/speech_transcription.h"

namespace nelo {

// On-device recognition with PocketSphinx and the installed models.
std::unique_ptr<SpeechTranscription> makePocketSphinxTranscription();
std::unique_ptr<SpeechRecognition> makePocketSphinxRecognition();

// The transcriber interface over PocketSphinx and the models in the catalogue's roots, which
// are looked at afresh on every call.
std::unique_ptr<SpeechTranscription> makePocketSphinxTranscription(ModelRoots roots,
                                                                   AnalyzerSettings settings);

// The older recogniser interface over the same PocketSphinx analysis as the transcriber
// interface, with the models in the catalogue's roots, which are looked at afresh on every call.
// Linux has no speech permission, so authorisation is always granted; a recogniser exists, and
// is available and on the device, for every language that an installed model serves.
std::unique_ptr<SpeechRecognition> makePocketSphinxRecognition(ModelRoots roots,
                                                               AnalyzerSettings settings);

}  // namespace nelo
