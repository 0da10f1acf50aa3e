#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace nelo::test {

// Locale names of an exact length, shaped to reach different parts of ICU: a POSIX name with a
// territory that keeps growing, a tag of private-use subtags that stays well formed at any
// length, and one run of letters. None names a language the tests install, and where one parses,
// its tag differs from the text only in letter case.
inline std::vector<std::string> longLocaleNames(size_t length) {
  std::string posix = "fr_" + std::string(length > 3 ? length - 3 : 0, 'U');
  posix.resize(length, 'e');
  std::string tag = "fr-fr-x";
  while (tag.size() + 1 < length) {
    size_t piece = std::min<size_t>(8, length - tag.size() - 1);
    if (length - tag.size() - 1 - piece == 1) --piece;  // leave no hyphen without a subtag
    tag += "-" + std::string(piece, 'a');
  }
  tag.resize(length, 'x');
  return {posix, tag, std::string(length, 'q')};
}

// The lengths around ICU's locale ID capacity (157 with its NUL) and far beyond it.
inline const std::vector<size_t> kLocaleLengths = {0,   1,   2,   8,   64,   155,   156,
                                                   157, 158, 159, 200, 1000, 100000};

}  // namespace nelo::test
