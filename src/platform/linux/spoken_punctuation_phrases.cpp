/*
 * Provides one shared, read-only list of English phrases for punctuation and line breaks, built on
 * the first call and returned by reference, so callers copy nothing.
 */
#include "platform/linux/spoken_punctuation_phrases.h"

namespace nelo {

const std::vector<std::string>& spokenPunctuationPhrases() {
  static const std::vector<std::string> phrases{
      "period",           "full stop",         "comma",      "question mark",
      "exclamation mark", "exclamation point", "colon",      "semi-colon",
      "new line",         "new paragraph",     "open quote", "close quote",
      "open parenthesis", "close parenthesis", "hyphen",     "dash",
  };
  return phrases;
}

}  // namespace nelo
