/*
 * Folds the engine's output, one JSON object per line, into a Dictation and reports which part
 * changed. apply first turns away everything after the end, then parses, then branches on the
 * event's type. The lookups give an empty optional for a missing or mistyped field instead of
 * throwing, so a malformed line costs nothing but itself.
 */
#include "host/dictation.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

namespace nelo::host {

namespace {

using Json = nlohmann::json;

std::optional<Phase> phaseOfState(const std::string& state) {
  static const std::map<std::string, Phase> phases = {
      {"preparing", Phase::preparing}, {"downloading", Phase::downloading},
      {"listening", Phase::listening}, {"finalizing", Phase::finalizing},
      {"cancelled", Phase::cancelled},
  };
  const auto found = phases.find(state);
  if (found == phases.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> stringAt(const Json& event, const char* key) {
  const auto found = event.find(key);
  if (found == event.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<double> numberAt(const Json& event, const char* key) {
  const auto found = event.find(key);
  if (found == event.end() || !found->is_number()) return std::nullopt;
  // Out-of-range numbers are pulled in, so 1.7 reads as 1.
  return std::clamp(found->get<double>(), 0.0, 1.0);
}

}  // namespace

Change Dictation::apply(std::string_view line) {
  if (ended()) return Change::none;
  // With exceptions off, bad JSON gives a discarded value, which the object test below turns away.
  const Json event = Json::parse(line, nullptr, false);
  if (!event.is_object()) return Change::none;
  const auto type = stringAt(event, "type");
  if (!type) return Change::none;

  if (*type == "ready") {
    // Only the first "ready" counts; DictationRun sends "start" on this change and must not send
    // it twice.
    if (phase != Phase::starting) return Change::none;
    phase = Phase::ready;
    return Change::phase;
  }
  if (*type == "state") {
    const auto state = stringAt(event, "state");
    const auto next = state ? phaseOfState(*state) : std::nullopt;
    if (!next) return Change::none;
    if (*next == Phase::downloading) {
      const auto fraction = numberAt(event, "progress");
      // While already downloading, only a new fraction is a change: 0.4, 0.4, 0.5 after the first
      // event redraws twice at most. The first event itself is a phase change, with 0 where no
      // number came.
      if (phase == Phase::downloading) {
        if (!fraction || fraction == progress) return Change::none;
        progress = fraction;
        return Change::progress;
      }
      progress = fraction.value_or(0);
    } else {
      progress.reset();
    }
    phase = *next;
    return Change::phase;
  }
  if (*type == "level") {
    const auto value = numberAt(event, "value");
    if (!value) return Change::none;
    level = *value;
    return Change::level;
  }
  if (*type == "partial" || *type == "final") {
    const auto text = stringAt(event, "text");
    if (!text) return Change::none;
    const bool final = *type == "final";
    // A final text equal to the last partial must still end the dictation, so only partials are
    // compared.
    if (!final && *text == transcript) return Change::none;
    transcript = *text;
    if (!final) return Change::transcript;
    phase = Phase::finished;
    return Change::phase;
  }
  if (*type == "error") {
    phase = Phase::failed;
    // An error without a code or message still fails the dictation, and the transcript so far is
    // kept.
    errorCode = stringAt(event, "code").value_or("");
    errorMessage = stringAt(event, "message").value_or("");
    return Change::phase;
  }
  return Change::none;
}

std::string_view describe(Phase phase) {
  switch (phase) {
    case Phase::starting:
      return "waiting for the microphone";
    case Phase::ready:
      return "starting";
    case Phase::preparing:
      return "preparing";
    case Phase::downloading:
      return "downloading the language model";
    case Phase::listening:
      return "listening";
    case Phase::finalizing:
      return "finishing the transcript";
    case Phase::finished:
      return "done";
    case Phase::cancelled:
      return "cancelled";
    case Phase::failed:
      return "failed";
  }
  return "";
}

}  // namespace nelo::host
