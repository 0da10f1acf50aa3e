#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/speech_recognition.h"
#include "platform/speech_transcription.h"

namespace nelo::test {

// The speech services of one platform and whatever they need kept alive around them (a model
// directory, a scenario).
struct SpeechRig {
  std::shared_ptr<void> surroundings;  // declared first, so that it outlives the services
  std::unique_ptr<SpeechTranscription> transcription;
  std::unique_ptr<SpeechRecognition> recognition;
};

// How one platform makes the speech services the contract suites run on.
struct SpeechBackend {
  std::string name;
  // Services that serve en-US and need no audio server.
  std::function<SpeechRig()> make;
  // Returns once nothing more can come from the objects a test has let go of.
  std::function<void()> settle;
  // The transcript a stop brings after the suites' recording (kGoForward) was heard, and after
  // no audio at all: what this platform's recogniser makes of it, or what its script says.
  std::string heardText;
  std::string silenceText;
};

inline void PrintTo(const SpeechBackend& backend, std::ostream* out) {
  *out << backend.name;
}

// The contracts of src/platform/speech_transcription.h and speech_recognition.h, written once;
// each platform's test executable instantiates them with its own backend.
class SpeechTranscriptionContract : public testing::TestWithParam<SpeechBackend> {};
class SpeechRecognitionContract : public testing::TestWithParam<SpeechBackend> {};

}  // namespace nelo::test
