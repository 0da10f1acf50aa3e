// The simulator as the machine of a session run in the test's own process.
#include <gtest/gtest.h>

#include "platform/sim/scenario_check.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/timeline.h"
#include "session/session_run.h"
#include "support/sim_run.h"

namespace nelo::test {

namespace {

class SimulatedMachine : public SessionMachine {
 public:
  explicit SimulatedMachine(const Json& scenario) {
    const Json document = scenarioWith(scenario);
    if (const auto problem = sim::checkScenario(document)) {
      ADD_FAILURE() << *problem;
    }
    platform_ = sim::makeSimPlatform(sim::Scenario{document}, journal_);
  }

  Platform& platform() override { return *platform_; }
  std::vector<Json> journal() const override { return journal_->entries(); }
  bool awaitCall(const std::string& call, std::chrono::milliseconds timeout) const override {
    return journal_->waitFor([&](const Json& entry) { return entry.value("call", "") == call; },
                             timeout);
  }
  // Every scripted result has played, and every analysis has read its stream to the end.
  void settle() override { sim::waitForTimelines(); }
  std::optional<std::string> microphone() const override { return "mic"; }

 private:
  const std::shared_ptr<sim::Journal> journal_ =
      std::make_shared<sim::Journal>(sim::Journal::InMemory{});
  std::unique_ptr<Platform> platform_;
};

}  // namespace

std::shared_ptr<SessionMachine> simulatedMachine(const Json& scenario) {
  return std::make_shared<SimulatedMachine>(scenario);
}

SessionRun::SessionRun(Backend backend, const Json& scenario, SessionSettings settings)
    : SessionRun(backend, simulatedMachine(scenario), settings) {}

}  // namespace nelo::test
