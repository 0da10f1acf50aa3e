#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace nelo::test {

// A PipeWire server of the test's own, as scripts/pipewire-test-server.sh makes the shared one
// (the core, its session manager and its PulseAudio service, with the FEED sink and the VMIC
// microphone), for faults the shared one must not see. Stopped and removed on destruction.
class PrivatePipeWireServer {
 public:
  PrivatePipeWireServer();
  PrivatePipeWireServer(const PrivatePipeWireServer&) = delete;
  PrivatePipeWireServer& operator=(const PrivatePipeWireServer&) = delete;
  ~PrivatePipeWireServer();

  // The PULSE_SERVER value that reaches its PulseAudio service.
  const std::string& server() const { return server_; }
  // Kills one of its processes outright: "pipewire" (the core) or "pipewire-pulse".
  void kill(const std::string& program);

 private:
  std::string script(const std::string& command) const;

  std::filesystem::path dir_;
  std::string server_;
};

}  // namespace nelo::test
