#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/host_spellings.h"
#include "text/piece.h"
#include "text/writing_rules.h"

namespace nelo {

// Turns a recogniser's words (lower case, separated by spaces) into text a user can paste:
// the host's spellings of its phrases, and by the language's writing rules numbers in digits
// where a reader expects them, spoken punctuation as marks, capitals on sentences, "I", days and
// months. Without rules the words stay as they are, the host's spellings aside. Each word's form
// depends only on the words around it, so a text that grows word by word keeps what it showed.
class TextFormatter {
 public:
  // The rules, when given, outlive the formatter (writingRulesFor's do).
  TextFormatter(const WritingRules* rules, const std::vector<std::string>& hostSpellings);

  // The words as text following a text that ends as `where` says (with the space between them
  // at its front, if they need one); `where` becomes the end of the result.
  std::string format(std::string_view words, Continuation& where) const;

 private:
  // The words' pieces; `previous` is the ordinary word heard before them, and then the last
  // one among them (empty after a number, mark or phrase).
  std::vector<Piece> pieces(const std::vector<std::string>& words, std::string& previous) const;

  const WritingRules* rules_;
  const HostSpellings spellings_;
};

}  // namespace nelo
