#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/audio_engine.h"

namespace nelo::test {

// An engine and whatever it needs kept alive around it (a server of its own, a scenario).
struct AudioEngineRig {
  std::shared_ptr<void> surroundings;  // declared first, so that it outlives the engine
  std::unique_ptr<AudioEngine> engine;
};

// How one platform makes the engines the contract suite runs on.
struct AudioEngineBackend {
  std::string name;
  // An engine whose default input is a microphone that delivers audio while capture runs. Two
  // made one after the other hear the same microphone.
  std::function<AudioEngineRig()> withMicrophone;
  // An engine on a machine without any usable input.
  std::function<AudioEngineRig()> withoutInput;
};

inline void PrintTo(const AudioEngineBackend& backend, std::ostream* out) {
  *out << backend.name;
}

// The contract of src/platform/audio_engine.h, written once; each platform's test executable
// instantiates it with its own backend.
class AudioEngineContract : public testing::TestWithParam<AudioEngineBackend> {};

}  // namespace nelo::test
