/*
 * Finds the longest spoken mark starting at a given word by scanning the whole list, unless the
 * word before is a determiner.
 */
#include "text/spoken_punctuation.h"

#include <algorithm>

namespace nelo {

std::optional<MarkMatch> matchMark(const std::vector<SpokenMark>& marks,
                                   std::span<const std::string_view> determiners,
                                   std::span<const std::string> words, size_t at,
                                   std::string_view previous) {
  if (at >= words.size()) return std::nullopt;
  if (std::find(determiners.begin(), determiners.end(), previous) != determiners.end()) {
    return std::nullopt;
  }
  const SpokenMark* longest = nullptr;
  for (const SpokenMark& mark : marks) {
    // This must come first: std::equal reads as many words as the mark has, even past the end.
    if (at + mark.said.size() > words.size()) continue;
    if (!std::equal(mark.said.begin(), mark.said.end(), words.begin() + ptrdiff_t(at))) continue;
    // Strictly longer, so of two matches with equal length the earlier in marks wins.
    if (!longest || mark.said.size() > longest->said.size()) longest = &mark;
  }
  if (!longest) return std::nullopt;
  return MarkMatch{longest->said.size(),
                   Piece{longest->written, Piece::Capital::transparent, longest->spaceBefore,
                         longest->spaceAfter, longest->endsSentence}};
}

}  // namespace nelo
