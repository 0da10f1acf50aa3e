/*
 * Gets the engine's probe report, picks the installed languages out of its JSON and writes them in
 * a single call.
 */
#include "client/language_list.h"

#include "client/probe_report.h"
#include "client/terminal_text.h"

namespace nelo::client {

std::vector<std::string> installedLanguages(const nlohmann::json& availability) {
  std::vector<std::string> languages;
  // A report of another shape gives the same empty list as one with nothing installed; entries
  // that are not strings are skipped.
  if (!availability.is_object()) return languages;
  const auto found = availability.find("installedLocales");
  if (found == availability.end() || !found->is_array()) return languages;
  for (const auto& language : *found) {
    if (language.is_string()) languages.push_back(printable(language.get<std::string>()));
  }
  return languages;
}

int listLanguages(const std::string& enginePath, int output) {
  const auto report = probeReport(enginePath);
  if (!report) return 1;
  const auto languages = installedLanguages(*report);
  std::string lines;
  for (const auto& language : languages) lines += language + "\n";
  // An empty list still ends with status 0, because the engine did answer.
  writeAll(output, languages.empty() ? "no languages installed\n" : lines);
  return 0;
}

}  // namespace nelo::client
