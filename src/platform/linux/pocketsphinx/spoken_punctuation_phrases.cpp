#include "platform/linux/pocketsphinx/spoken_punctuation_phrases.h"

namespace nelo {

const std::vector<std::string>& spokenPunctuationPhrases() {
  // Not "dash": favoured, it splits names such as "Dashwood" into "dash would", and the general
  // model hears it fairly often as it is.
  static const std::vector<std::string> phrases{
      "period",           "full stop",         "comma",      "question mark",
      "exclamation mark", "exclamation point", "colon",      "semi-colon",
      "new line",         "new paragraph",     "open quote", "close quote",
      "open parenthesis", "close parenthesis", "hyphen",
  };
  return phrases;
}

}  // namespace nelo
