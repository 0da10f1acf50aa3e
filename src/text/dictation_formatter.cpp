/*
 * Each utterance is formatted from a copy of the stored continuation, which is replaced only when
 * the text is final, so partial texts leave no trace.
 */
#include "text/dictation_formatter.h"

namespace nelo {

DictationFormatter::DictationFormatter(const WritingRules* rules,
                                       const std::vector<std::string>& hostSpellings)
    : formatter_(rules, hostSpellings) {}

std::string DictationFormatter::format(std::string_view words, bool isFinal) {
  Continuation where = afterFinals_;
  std::string text = formatter_.format(words, where);
  if (isFinal) afterFinals_ = where;
  return text;
}

}  // namespace nelo
