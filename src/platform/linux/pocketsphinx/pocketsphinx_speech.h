#pragma once

#include <memory>

#include "platform/speech_recognition.h"
#include "platform/speech_transcription.h"

namespace nelo {

// On-device recognition with PocketSphinx and the installed models.
std::unique_ptr<SpeechTranscription> makePocketSphinxTranscription();
std::unique_ptr<SpeechRecognition> makePocketSphinxRecognition();

}  // namespace nelo
