/*
 * Runs the engine's probe and turns its report into printable language tags, either written out
 * one a line or handed to main for a dictation's settings.
 */
#include "client/language_list.h"

#include "client/probe_report.h"
#include "client/terminal_text.h"
#include "host/engine_probe.h"

namespace nelo::client {

std::vector<std::string> installedLanguages(const nlohmann::json& availability) {
  std::vector<std::string> languages;
  for (const auto& language : host::installedLocales(availability)) {
    languages.push_back(printable(language));
  }
  return languages;
}

int listLanguages(const std::string& enginePath, int output) {
  const auto report = probeReport(enginePath);
  if (!report) return 1;
  const auto languages = installedLanguages(*report);
  std::string lines;
  for (const auto& language : languages) lines += language + "\n";
  // An empty list still counts as success: the message goes to the same output and the status
  // stays 0.
  writeAll(output, languages.empty() ? "no languages installed\n" : lines);
  return 0;
}

}  // namespace nelo::client
