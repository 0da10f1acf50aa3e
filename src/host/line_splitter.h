#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nelo::host {

// Cuts a byte stream that arrives in arbitrary pieces into lines, without their line feeds.
class LineSplitter {
 public:
  // The lines the bytes complete.
  std::vector<std::string> append(std::string_view bytes);
  // What is left after the last line feed: a last line without one, or empty.
  std::string rest();

 private:
  std::string pending_;
};

}  // namespace nelo::host
