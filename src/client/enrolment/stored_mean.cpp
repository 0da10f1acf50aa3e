/*
 * Replaces the first -cmninit line of a feat.params text with one built from the mean, drops
 * further ones, and appends it when there was none.
 */
#include "client/enrolment/stored_mean.h"

#include <sstream>

namespace nelo::client {

std::string withInitialMean(const std::string& featParams, const std::vector<float>& mean) {
  std::ostringstream line;
  // Four decimals each: 41.23456 and -5.5 give "41.2346,-5.5000".
  line.precision(4);
  line << std::fixed << "-cmninit ";
  for (size_t i = 0; i < mean.size(); ++i) line << (i ? "," : "") << mean[i];
  std::istringstream in(featParams);
  std::string result;
  bool replaced = false;
  for (std::string text; std::getline(in, text);) {
    if (text.starts_with("-cmninit ") || text == "-cmninit") {
      if (replaced) continue;
      text = line.str();
      replaced = true;
    }
    result += text + "\n";
  }
  if (!replaced) result += line.str() + "\n";
  return result;
}

}  // namespace nelo::client
