#pragma once

#include <string>
#include <vector>

#include "text/piece.h"

namespace nelo {

// Joins the pieces into text that follows a text ending as `where` says: a space between two
// pieces unless one of them attaches, and a capital on a sentence's first word. Updates `where`
// to the end of the result.
std::string layOut(const std::vector<Piece>& pieces, Continuation& where);

}  // namespace nelo
