#pragma once

#include <string>

namespace nelo {

// A language as the platform names it: the identifier it was built from, kept as given. Any
// string makes a locale; whether a recogniser supports it is decided when a dictation starts.
struct Locale {
  std::string identifier;

  bool operator==(const Locale&) const = default;
};

}  // namespace nelo
