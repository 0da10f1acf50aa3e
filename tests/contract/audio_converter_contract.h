#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/audio_converter.h"

namespace nelo::test {

// How one platform makes converters, as the sessions get them from it.
struct AudioConverterBackend {
  std::string name;
  std::function<std::unique_ptr<AudioConverter>(const AudioFormat& from, const AudioFormat& to)>
      make;
};

inline void PrintTo(const AudioConverterBackend& backend, std::ostream* out) {
  *out << backend.name;
}

// The contract of src/platform/audio_converter.h, written once; each platform's test executable
// instantiates it with its own backend.
class AudioConverterContract : public testing::TestWithParam<AudioConverterBackend> {};

}  // namespace nelo::test
