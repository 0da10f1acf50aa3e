#pragma once

#include <memory>

#include "session/speech_recognition.h"
#include "session/speech_transcription.h"

namespace nelo {

// On-device recognition with PocketSphinx and the installed models.
std::unique_ptr<SpeechTranscription> makePocketSphinxTranscription();
std::unique_ptr<SpeechRecognition> makePocketSphinxRecognition();

}  // namespace nelo
