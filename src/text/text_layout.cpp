/*
 * One pass appends the pieces to a single string while `where` carries the pending space and
 * capital from piece to piece, and from one call to the next.
 */
#include "text/text_layout.h"

namespace nelo {

std::string layOut(const std::vector<Piece>& pieces, Continuation& where) {
  std::string text;
  for (const Piece& piece : pieces) {
    if (where.spaceNext && piece.spaceBefore) text += ' ';
    const size_t start = text.size();
    text += piece.text;
    if (where.capitalNext && piece.capital == Piece::Capital::word && start < text.size()) {
      char& first = text[start];
      if (first >= 'a' && first <= 'z') first = char(first - 'a' + 'A');
    }
    // A transparent piece leaves a pending capital waiting for the piece after it.
    if (piece.capital != Piece::Capital::transparent) where.capitalNext = false;
    if (piece.endsSentence) where.capitalNext = true;
    where.spaceNext = piece.spaceAfter;
  }
  return text;
}

}  // namespace nelo
