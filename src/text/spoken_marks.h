#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nelo {

// One way to say a punctuation mark: "question mark" writes "?".
struct SpokenMark {
  std::vector<std::string> said;  // the words, as the recogniser writes them
  std::string written;
  bool spaceBefore = false;  // false: it attaches to the word before (closing marks)
  bool spaceAfter = true;    // false: the word after attaches to it (opening marks)
  bool endsSentence = false;
  bool favoured = false;  // the recogniser favours these words on every dictation
};

// The spoken punctuation of a language's table (data/<language>/spoken-punctuation.tsv): one mark
// a line, tab-separated: what is said, what is written ("\n" for a line feed), which side it
// attaches to ("before", "after" or "both"), whether it ends a sentence and whether it is
// favoured ("yes" or "no"). Lines starting with "#" and empty ones are comments. A line that
// does not read so is left out.
std::vector<SpokenMark> readSpokenMarks(std::string_view table);

}  // namespace nelo
