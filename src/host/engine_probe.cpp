/*
 * Runs the engine once to ask what it offers and parses the first line of its output as JSON.
 * runProbe starts the process, closes its input, drains both output pipes and only then waits, so
 * it blocks its caller until the engine is done. installedLocales reads the languages out of such
 * a report and gives an empty list when the entry is missing or not an array.
 */
#include "host/engine_probe.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/engine_process.h"

namespace nelo::host {

namespace {

struct ProbeOutput {
  std::string output;
  std::string errors;
};

// Everything the engine writes until it ends.
ProbeOutput readToEnd(EngineProcess& engine) {
  ProbeOutput result;
  pollfd fds[2] = {{engine.output(), POLLIN, 0}, {engine.errors(), POLLIN, 0}};
  std::string* into[2] = {&result.output, &result.errors};
  // Both pipes are drained together: an engine blocked on a full error pipe would never finish its
  // output.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) into[i]->append(buffer, size_t(got));
      // poll skips negative descriptors, so -1 retires a finished stream; the engine object still
      // owns the real one.
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) fds[i].fd = -1;
    }
  }
  return result;
}

}  // namespace

ProbeOutcome runProbe(const std::string& enginePath) {
  ProbeOutcome outcome;
  auto started = EngineProcess::start(enginePath, {"--probe"});
  if (auto* reason = std::get_if<std::string>(&started)) {
    outcome.failure = "cannot start the engine " + enginePath + ": " + *reason;
    return outcome;
  }
  auto& engine = std::get<EngineProcess>(started);
  engine.closeInput();
  auto [report, errors] = readToEnd(engine);
  const int status = engine.wait();
  outcome.errors = std::move(errors);
  // With exceptions off, malformed text parses to a discarded value, which is not an object and so
  // counts as no report.
  auto parsed = nlohmann::json::parse(report.substr(0, report.find('\n')), nullptr, false);
  if (!parsed.is_object() || parsed.value("type", "") != "availability") {
    outcome.failure = "the engine gave no report (exit status " + std::to_string(status) + ")";
    return outcome;
  }
  outcome.report = std::move(parsed);
  return outcome;
}

std::vector<std::string> installedLocales(const nlohmann::json& availability) {
  std::vector<std::string> languages;
  if (!availability.is_object()) return languages;
  const auto found = availability.find("installedLocales");
  if (found == availability.end() || !found->is_array()) return languages;
  for (const auto& language : *found) {
    if (language.is_string()) languages.push_back(language.get<std::string>());
  }
  return languages;
}

}  // namespace nelo::host
