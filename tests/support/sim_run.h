#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/host_process.h"

namespace nelo::test {

// The simulator executable on a scenario of the test's own, with a journal of the platform
// calls it received, in a temporary folder that goes away with the run.
class SimRun {
 public:
  explicit SimRun(const Json& scenario, HostProcess::Options options = {});
  ~SimRun();

  HostProcess& host() { return *host_; }
  // The platform calls so far, in order.
  std::vector<Json> journal() const;
  // The journal's entries for one call.
  std::vector<Json> calls(const std::string& call) const;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::unique_ptr<HostProcess> host_;
};

// A scenario with the given sections merged over a plain one: version 26, a granted
// microphone, one 48 kHz mono microphone "mic" playing silence, en-US installed.
Json scenarioWith(const Json& overrides);

}  // namespace nelo::test
