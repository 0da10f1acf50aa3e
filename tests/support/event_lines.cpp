/*
 * Renders engine events as text that tests can compare, and splits a list of events into "level"
 * events and the rest.
 */
#include "support/event_lines.h"

namespace nelo::test {

std::string describe(const Json& event) {
  const std::string type = event.value("type", "");
  if (type == "ready") return "ready";
  if (type == "state") {
    std::string line = "state " + event.value("state", "");
    // The key is checked first because operator[] on a const object must not be given a missing
    // one.
    if (event.contains("progress")) line += " " + event["progress"].dump();
    return line;
  }
  if (type == "partial" || type == "final") return type + " " + event.value("text", "");
  if (type == "error")
    return "error " + event.value("code", "") + ": " + event.value("message", "");
  return event.dump();
}

Lines describeAll(const std::vector<Json>& events) {
  Lines lines;
  for (const auto& event : events) {
    // An event without a type counts as not "level", so it stays in and shows up as raw JSON.
    if (event.value("type", "") != "level") lines.push_back(describe(event));
  }
  return lines;
}

std::vector<Json> levels(const std::vector<Json>& events) {
  std::vector<Json> found;
  for (const auto& event : events) {
    if (event.value("type", "") == "level") found.push_back(event);
  }
  return found;
}

}  // namespace nelo::test
