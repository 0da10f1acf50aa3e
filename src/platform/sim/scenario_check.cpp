#include "platform/sim/scenario_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace nelo::sim {

namespace {

// The shape of a valid scenario. A leaf names the accepted kinds, separated by "|"; a kind may
// carry a range as "number:min:max". An object lists its keys ("*" stands for any key); an array
// holds the shape of its elements.
const Json& schema() {
  static const Json audio = {
      {"segments",
       {{{"silence", "number:0:86400"},
         {"tone", {{"hz", "number:0:100000"}, {"amplitude", "number:-1000:1000"}}},
         {"seconds", "number:0:86400"},
         {"constant", "number:-1000:1000"},
         {"file", "string"},
         {"raw", {{"sampleRate", "number:1:384000"}, {"channels", "number:1:32"}}}}}},
      {"then", "string"},
      {"speed", "number:0:1000"}};
  static const Json result = {{"after", "string"}, {"ms", "number:0:3600000"},
                              {"text", "string"},  {"final", "boolean"},
                              {"end", "boolean"},  {"error", "string"}};
  static const Json shape = {
      {"version", "number:1:1"},
      {"system", {{"osVersion", "string"}, {"locale", "string|null"}}},
      {"microphone",
       {{"access", "boolean|string"},
        {"delayMs", "number:0:3600000"},
        {"status", "number:-1e9:1e9"}}},
      {"devices",
       {{{"id", "number:0:4294967295"},
         {"uid", "string|null"},
         {"name", "string|null"},
         {"inputStreams", "boolean"},
         {"hidden", "boolean|number:0:4294967295"},
         {"failing", {"string"}},
         {"format",
          {{"sampleRate", "number:0:384000"},
           {"channels", "number:0:32"},
           {"sampleFormat", "string"}}},
         {"audio", audio}}}},
      {"defaultDevice", "number:0:4294967295|null"},
      {"hardware", {{"failing", {"string"}}, {"extraSlots", "number:0:1024"}}},
      {"engine",
       {{"startError", "string|null"},
        {"selectStatus", "number:-2147483648:2147483647"},
        {"audioUnit", "boolean"},
        {"bufferFrames", "number:1:1048576"},
        {"prepareMs", "number:0:3600000"},
        {"startMs", "number:0:3600000"},
        {"stopMs", "number:0:3600000"}}},
      {"audio", audio},
      {"converter", {{"fail", "boolean"}}},
      {"transcriber",
       {{"supported", {{"*", "string|null"}}},
        {"assetStatus", "string"},
        {"installationRequest",
         {{"progress", {"number:-1e9:1e9"}},
          {"stepMs", "number:0:3600000"},
          {"error", "string|null"},
          {"requestError", "string|null"},
          {"lateProgress", {"number:-1e9:1e9"}}}},
        {"reserve", "boolean|string"},
        {"contextError", "string|null"},
        {"bestFormat", {{"sampleRate", "number:1:384000"}, {"channels", "number:1:32"}}},
        {"startError", "string|null"},
        {"startMs", "number:0:3600000"},
        {"finalizeMs", "number:0:3600000"},
        {"finalizeError", "string|null"},
        {"endAfterFinalize", "boolean"},
        {"endMs", "number:0:3600000"},
        {"cancelMs", "number:0:3600000"},
        {"results", {result}},
        {"supportedLocales", {"string"}},
        {"installedLocales", {"string"}}}},
      {"recognizer",
       {{"authorization", "number:-1e9:1e9"},
        {"authorizationStatus", "number:-1e9:1e9"},
        {"authorizationDelayMs", "number:0:3600000"},
        {"locales",
         {{"*", {{"create", "boolean"}, {"available", "boolean"}, {"onDevice", "boolean"}}}}},
        {"supportedLocales", {"string"}},
        {"taskMs", "number:0:3600000"},
        {"cancelMs", "number:0:3600000"},
        {"results", {result}}}}};
  return shape;
}

bool matchesKind(const Json& value, const std::string& kind) {
  std::vector<std::string> parts;
  std::stringstream stream(kind);
  for (std::string part; std::getline(stream, part, ':');) parts.push_back(part);
  const std::string& name = parts.at(0);
  if (name == "string") return value.is_string();
  if (name == "boolean") return value.is_boolean();
  if (name == "null") return value.is_null();
  if (name != "number" || !value.is_number()) return false;
  const double number = value.get<double>();
  if (parts.size() == 3) {
    return number >= std::strtod(parts[1].c_str(), nullptr) &&
           number <= std::strtod(parts[2].c_str(), nullptr);
  }
  return true;
}

std::optional<std::string> check(const Json& value, const Json& shape, const std::string& path) {
  if (shape.is_string()) {
    std::stringstream kinds(shape.get<std::string>());
    for (std::string kind; std::getline(kinds, kind, '|');) {
      if (matchesKind(value, kind)) return std::nullopt;
    }
    return path + " must be " + shape.get<std::string>();
  }
  if (shape.is_array()) {
    if (!value.is_array()) return path + " must be an array";
    for (size_t i = 0; i < value.size(); ++i) {
      if (auto problem = check(value[i], shape[0], path + "[" + std::to_string(i) + "]")) {
        return problem;
      }
    }
    return std::nullopt;
  }
  if (value.is_null() && path != "scenario") return std::nullopt;  // an absent section
  if (!value.is_object()) return path + " must be an object";
  for (const auto& [key, element] : value.items()) {
    const auto rule = shape.contains(key) ? shape.find(key) : shape.find("*");
    if (rule == shape.end()) return path + " has an unknown key \"" + key + "\"";
    if (auto problem = check(element, *rule, path + "." + key)) return problem;
  }
  return std::nullopt;
}

// One entry of a results timeline: when it is played, on which thread, and whether it ends the
// results (an end or an error: the transcriber takes nothing after either).
struct TimelineEntry {
  size_t index = 0;
  std::string thread;  // the anchor; "endAfterFinalize" for the end the analyzer adds itself
  double offset = 0;   // ms after finalize for the finishing anchors, else after the anchor
  bool ends = false;
};

// A member that the shape check let through as an object or left absent (null or missing).
Json member(const Json& object, const char* key, const Json& absent) {
  if (!object.is_object()) return absent;
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? absent : *found;
}

std::string quotedList(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "\"" : ", \"") + word + "\"";
  return text;
}

// Every entry names a moment the service plays its timeline from.
std::optional<std::string> anchorProblem(const Json& results,
                                         const std::vector<std::string>& anchors,
                                         const std::string& path) {
  for (size_t i = 0; i < results.size(); ++i) {
    if (!results[i].is_object()) continue;  // an absent entry plays nothing
    const std::string anchor = results[i].value("after", std::string("start"));
    if (std::find(anchors.begin(), anchors.end(), anchor) == anchors.end()) {
      return path + "[" + std::to_string(i) + "].after is \"" + anchor +
             "\" (\"start\" when absent), which never comes; it must be one of " +
             quotedList(anchors);
    }
  }
  return std::nullopt;
}

// The order in which the analyzer schedules the threads of one clock: at the same moment, the
// one scheduled first is due first.
int scheduled(const std::string& thread) {
  if (thread == "finalized") return 1;
  if (thread == "endAfterFinalize") return 2;
  return 0;
}

// An entry plays after an end that is due before it: earlier, or at the same moment and listed
// before it on its own anchor, or scheduled before it on another anchor of the same clock.
bool playsAfterAnEnd(const TimelineEntry& entry, const std::vector<TimelineEntry>& entries) {
  for (const auto& end : entries) {
    if (!end.ends || end.index == entry.index) continue;
    if (end.offset < entry.offset) return true;
    if (end.offset > entry.offset) continue;
    if (end.thread == entry.thread ? end.index < entry.index
                                   : scheduled(end.thread) < scheduled(entry.thread)) {
      return true;
    }
  }
  return false;
}

// The transcriber's results end at the first end or error; an entry that can only come after it
// would be silently dropped, so the scenario could never play as written. Entries anchored on
// "finalize" and "finalized" share one clock (finalized comes finalizeMs after finalize), and the
// end that endAfterFinalize adds is on it too; "start" and "cancel" are each a clock of their own,
// since when a host stops or cancels is not the scenario's to say.
std::optional<std::string> unreachableResult(const Json& transcriber) {
  const Json results = member(transcriber, "results", Json::array());
  const double finalizeMs = member(transcriber, "finalizeMs", 0.0).get<double>();
  std::vector<TimelineEntry> entries;
  for (size_t i = 0; i < results.size(); ++i) {
    const Json& result = results[i];
    if (!result.is_object()) continue;
    TimelineEntry entry{i, result.value("after", std::string("start")), result.value("ms", 0.0),
                        result.contains("error") || result.value("end", false)};
    if (entry.thread == "finalized") entry.offset += finalizeMs;
    entries.push_back(entry);
  }
  if (member(transcriber, "endAfterFinalize", true).get<bool>()) {
    entries.push_back({results.size(), "endAfterFinalize",
                       finalizeMs + member(transcriber, "endMs", 20.0).get<double>(), true});
  }
  const auto clockOf = [](const std::string& thread) {
    return thread == "finalized" || thread == "endAfterFinalize" ? std::string("finalize") : thread;
  };
  for (const auto& entry : entries) {
    if (entry.index == results.size()) continue;
    std::vector<TimelineEntry> sameClock;
    for (const auto& other : entries) {
      if (clockOf(other.thread) == clockOf(entry.thread)) sameClock.push_back(other);
    }
    if (playsAfterAnEnd(entry, sameClock)) {
      return "scenario.transcriber.results[" + std::to_string(entry.index) +
             "] can never fire: the results have ended by then (an end or an error before it, "
             "or the end that endAfterFinalize puts endMs after \"finalized\")";
    }
  }
  return std::nullopt;
}

// Only the timeline of the back end the system version chooses is played; a scenario may share
// one results list between both sections, so the other one is not judged.
std::optional<std::string> timelineProblem(const Json& document) {
  const std::string version =
      member(member(document, "system", Json::object()), "osVersion", "26.0.0").get<std::string>();
  int major = 0;
  std::sscanf(version.c_str(), "%d", &major);
  if (major < 26) {
    const Json recognizer = member(document, "recognizer", Json::object());
    return anchorProblem(member(recognizer, "results", Json::array()),
                         {"task", "endAudio", "cancel"}, "scenario.recognizer.results");
  }
  const Json transcriber = member(document, "transcriber", Json::object());
  if (auto problem = anchorProblem(member(transcriber, "results", Json::array()),
                                   {"start", "finalize", "finalized", "cancel"},
                                   "scenario.transcriber.results")) {
    return problem;
  }
  return unreachableResult(transcriber);
}

}  // namespace

std::optional<std::string> checkScenario(const Json& document) {
  if (auto problem = check(document, schema(), "scenario")) return problem;
  return timelineProblem(document);
}

}  // namespace nelo::sim
