#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace nelo::test {

// What the engine kept of one dictation in a keeping folder (the user's dictations folder for
// the model's language): the audio it decoded, utterance after utterance, and the words it heard
// in each, in the same order.
struct KeptDictation {
  std::vector<float> audio;
  std::string words;
};
KeptDictation keptDictation(const std::filesystem::path& folder);

// Whether `heard` holds all of the speech in `recording`, every voiced stretch of it in its
// place: audio lost or repeated anywhere moves what follows and fails, from a few samples on.
// The audio went through an audio server and resamplers, so it is a copy up to a fraction of a
// sample, not to the bit.
testing::AssertionResult heardWhole(const std::vector<float>& heard,
                                    const std::vector<float>& recording);

}  // namespace nelo::test
