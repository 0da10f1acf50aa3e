#pragma once

#include <string>

namespace nelo {

// One unit of formatted text, and how it joins its neighbours.
struct Piece {
  // How a sentence's first capital treats the piece.
  enum class Capital {
    word,         // takes the capital if the sentence starts here
    fixed,        // starts the sentence but keeps its form (digits, a host's spelling)
    transparent,  // leaves the capital for the next piece (punctuation)
  };

  std::string text;
  Capital capital = Capital::word;
  bool spaceBefore = true;    // false: it attaches to what comes before (closing marks)
  bool spaceAfter = true;     // false: what comes next attaches to it (opening marks, line feeds)
  bool endsSentence = false;  // the next word takes a capital
};

// Where a text ends, as the text written after it needs to know.
struct Continuation {
  bool capitalNext = true;  // a sentence (or the dictation) starts with the next word
  bool spaceNext = false;   // the next piece needs a space before it, unless it attaches
  std::string lastWord;     // the last piece as heard, when it was an ordinary word
};

}  // namespace nelo
