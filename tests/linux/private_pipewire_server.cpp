/*
 * Runs one private server through a shell script: "start" in the constructor, "pids" to find a
 * process to kill, "stop" in the destructor. Each call passes the same directory in
 * NELO_PIPEWIRE_DIR, so dir_ must be set before the first one. Failures are reported to the
 * running test instead of thrown.
 */
#include "private_pipewire_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <sstream>

#include "pulse_fixture.h"

namespace nelo::test {

PrivatePipeWireServer::PrivatePipeWireServer() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nelo-pipewire-test.XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "no temporary directory";
    return;
  }
  dir_ = pattern;
  const auto started = script("start");
  const std::string prefix = "export PULSE_SERVER=";
  if (started.rfind(prefix, 0) != 0) {
    ADD_FAILURE() << "private PipeWire did not start in " << dir_;
    return;
  }
  // The output's trailing newline must not become part of the address.
  server_ = started.substr(prefix.size());
  while (!server_.empty() && std::isspace(static_cast<unsigned char>(server_.back()))) {
    server_.pop_back();
  }
}

PrivatePipeWireServer::~PrivatePipeWireServer() {
  // Empty only when no directory was made; after a failed start, "stop" and the removal still run.
  if (dir_.empty()) return;
  script("stop");
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void PrivatePipeWireServer::kill(const std::string& program) {
  std::istringstream lines(script("pids"));
  std::string name;
  std::string pid;
  while (lines >> name >> pid) {
    // A pid of "-" is skipped, since std::stoi would throw on it.
    if (name == program && pid != "-") {
      ASSERT_EQ(::kill(std::stoi(pid), SIGKILL), 0) << program;
      return;
    }
  }
  ADD_FAILURE() << program << " is not running";
}

std::string PrivatePipeWireServer::script(const std::string& command) const {
  const auto result = runCommand("NELO_PIPEWIRE_DIR=" + dir_.string() +
                                 " " NELO_SOURCE_DIR "/scripts/pipewire-test-server.sh " + command);
  EXPECT_EQ(result.status, 0) << "pipewire-test-server.sh " << command;
  return result.output;
}

}  // namespace nelo::test
