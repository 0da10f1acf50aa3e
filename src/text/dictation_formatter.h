#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/piece.h"
#include "text/text_formatter.h"

namespace nelo {

// Formats a dictation's utterances in turn, each to follow the final texts before it: a sentence
// ended in the last utterance capitalises the next one, and an utterance starts with the space
// that separates it from them, unless one side attaches (a line feed before it, a comma at its
// start). Joined with nothing in between, the final texts are the formatted dictation.
class DictationFormatter {
 public:
  // The rules, when given, outlive the formatter (writingRulesFor's do); without them the words
  // stay as the recogniser wrote them, the host's spellings aside.
  DictationFormatter(const WritingRules* rules, const std::vector<std::string>& hostSpellings);

  // The words heard so far in the current utterance, or all of them when `isFinal`; only a
  // final text moves the dictation on.
  std::string format(std::string_view words, bool isFinal);

 private:
  const TextFormatter formatter_;
  Continuation afterFinals_;
};

}  // namespace nelo
