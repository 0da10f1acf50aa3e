#include "client/probe_report.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "client/terminal_text.h"
#include "host/engine_process.h"

namespace nelo::client {

namespace {

using host::EngineProcess;

struct ProbeOutput {
  std::string output;
  std::string errors;
};

// Everything the engine writes until it ends.
ProbeOutput readToEnd(EngineProcess& engine) {
  ProbeOutput result;
  pollfd fds[2] = {{engine.output(), POLLIN, 0}, {engine.errors(), POLLIN, 0}};
  std::string* into[2] = {&result.output, &result.errors};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) into[i]->append(buffer, size_t(got));
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) fds[i].fd = -1;
    }
  }
  return result;
}

}  // namespace

std::optional<nlohmann::json> probeReport(const std::string& enginePath) {
  auto started = EngineProcess::start(enginePath, {"--probe"});
  if (auto* reason = std::get_if<std::string>(&started)) {
    writeAll(STDERR_FILENO,
             "nelo-dictate: cannot start the engine " + enginePath + ": " + *reason + "\n");
    return std::nullopt;
  }
  auto& engine = std::get<EngineProcess>(started);
  engine.closeInput();
  const auto [report, errors] = readToEnd(engine);
  const int status = engine.wait();
  if (!errors.empty()) writeAll(STDERR_FILENO, errors);
  auto parsed = nlohmann::json::parse(report.substr(0, report.find('\n')), nullptr, false);
  if (!parsed.is_object() || parsed.value("type", "") != "availability") {
    writeAll(STDERR_FILENO, "nelo-dictate: the engine gave no report (exit status " +
                                std::to_string(status) + ")\n");
    return std::nullopt;
  }
  return parsed;
}

}  // namespace nelo::client
