#include "client/device_list.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "client/engine_process.h"
#include "client/terminal_text.h"

namespace nelo::client {

namespace {

using Json = nlohmann::json;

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

std::string deviceLines(const std::string& report) {
  const Json availability = Json::parse(report, nullptr, false);
  const auto devices =
      availability.is_object() ? availability.value("inputDevices", Json::array()) : Json::array();
  std::vector<std::pair<std::string, std::string>> rows;
  size_t uidWidth = 0;
  for (const auto& device : devices) {
    if (!device.is_object()) continue;
    const std::string marker = device.value("isDefault", false) ? "* " : "  ";
    const std::string uid = printable(device.value("uid", ""));
    uidWidth = std::max(uidWidth, displayWidth(uid));
    rows.emplace_back(marker + uid, printable(device.value("name", "")));
  }
  if (rows.empty()) return "no input devices\n";
  std::string lines;
  for (const auto& [uid, name] : rows) {
    const size_t padding = uidWidth + 2 + 2 - displayWidth(uid);
    lines += uid + std::string(padding, ' ') + name + "\n";
  }
  return lines;
}

int listDevices(const std::string& enginePath, int output) {
  auto started = EngineProcess::start(enginePath, {"--probe"});
  if (auto* reason = std::get_if<std::string>(&started)) {
    writeAll(STDERR_FILENO,
             "nelo-dictate: cannot start the engine " + enginePath + ": " + *reason + "\n");
    return 1;
  }
  auto& engine = std::get<EngineProcess>(started);
  engine.closeInput();
  const auto [report, errors] = readToEnd(engine);
  const int status = engine.wait();
  if (!errors.empty()) writeAll(STDERR_FILENO, errors);
  const Json parsed = Json::parse(report.substr(0, report.find('\n')), nullptr, false);
  if (!parsed.is_object() || parsed.value("type", "") != "availability") {
    writeAll(STDERR_FILENO, "nelo-dictate: the engine gave no device list (exit status " +
                                std::to_string(status) + ")\n");
    return 1;
  }
  writeAll(output, deviceLines(report.substr(0, report.find('\n'))));
  return 0;
}

}  // namespace nelo::client
