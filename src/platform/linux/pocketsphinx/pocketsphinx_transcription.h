#pragma once

#include <memory>

#include "platform/linux/pocketsphinx/model_catalogue.h"
#include "platform/linux/pocketsphinx/pocketsphinx_analyzer.h"
#include "platform/speech_transcription.h"

namespace nelo {

// The transcriber interface over PocketSphinx and the models in the catalogue's roots, which
// are looked at afresh on every call.
std::unique_ptr<SpeechTranscription> makePocketSphinxTranscription(ModelRoots roots,
                                                                   AnalyzerSettings settings);

}  // namespace nelo
