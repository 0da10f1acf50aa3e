/*
 * Carries an unfinished line over between calls: "ab\ncd" gives "ab" and keeps "cd", and "e\n"
 * after it gives "cde".
 */
#include "host/line_splitter.h"

namespace nelo::host {

std::vector<std::string> LineSplitter::append(std::string_view bytes) {
  std::vector<std::string> lines;
  for (;;) {
    const auto feed = bytes.find('\n');
    if (feed == std::string_view::npos) break;
    pending_.append(bytes.substr(0, feed));
    lines.push_back(std::move(pending_));
    // A moved-from string has no promised content, so it is emptied before reuse.
    pending_.clear();
    bytes.remove_prefix(feed + 1);
  }
  pending_.append(bytes);
  return lines;
}

std::string LineSplitter::rest() {
  std::string rest = std::move(pending_);
  pending_.clear();
  return rest;
}

}  // namespace nelo::host
