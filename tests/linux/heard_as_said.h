#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "word_error_rate.h"

namespace nelo::test {

// What a failure of heardAsSaid carries, and nothing else does: the test command runs a test on
// PipeWire once more when every failure it had carries it (scripts/misheard.py), as the server
// turns a word or two into others now and then. Any other assertion that fails stands.
inline constexpr const char* kMisheard = "[misheard word]";

// Whether at most `allowed` words of what was said were heard wrong: the one assertion through
// which a test compares the words a real microphone heard with those said.
inline testing::AssertionResult heardAsSaid(const std::string& said, const std::string& heard,
                                            size_t allowed) {
  const size_t wrong = wordErrors(said, heard);
  if (wrong <= allowed) return testing::AssertionSuccess();
  return testing::AssertionFailure() << kMisheard << " " << wrong << " words wrong, " << allowed
                                     << " allowed: \"" << heard << "\" for \"" << said << "\"";
}

// The same over several recordings, what was said and what was heard of each: at most
// `allowedPercent` of all the words said heard wrong.
inline testing::AssertionResult heardAsSaid(
    const std::vector<std::pair<std::string, std::string>>& saidAndHeard, double allowedPercent) {
  size_t wrong = 0;
  size_t words = 0;
  for (const auto& [said, heard] : saidAndHeard) {
    wrong += wordErrors(said, heard);
    words += wordsOf(said).size();
  }
  const double percent = words == 0 ? 0 : 100.0 * double(wrong) / double(words);
  if (percent <= allowedPercent) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << kMisheard << " " << wrong << " of " << words << " words wrong (" << percent << " %), "
         << allowedPercent << " % allowed";
}

}  // namespace nelo::test
