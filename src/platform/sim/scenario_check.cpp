#include "platform/sim/scenario_check.h"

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
        {"bufferFrames", "number:1:1048576"}}},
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

}  // namespace

std::optional<std::string> checkScenario(const Json& document) {
  return check(document, schema(), "scenario");
}

}  // namespace nelo::sim
