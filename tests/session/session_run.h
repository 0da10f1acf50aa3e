#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "session/session_core.h"
#include "support/recording_outlet.h"

namespace nelo::test {

enum class Backend { analyzer, legacy };

// What a session runs on in a test: a platform and the journal of the calls it received.
class SessionMachine {
 public:
  virtual ~SessionMachine() = default;
  virtual Platform& platform() = 0;
  virtual std::vector<Json> journal() const = 0;
  // Waits for a call; false when none came by the deadline.
  virtual bool awaitCall(const std::string& call, std::chrono::milliseconds timeout) const = 0;
  // Waits until the platform's own threads have delivered all they ever will.
  virtual void settle() {}
  // The device the session asks for; none: the default input.
  virtual std::optional<std::string> microphone() const { return std::nullopt; }
};

// The simulator's platform playing `scenario` (sections merged over scenarioWith's plain
// machine), its calls journaled in memory.
std::shared_ptr<SessionMachine> simulatedMachine(const Json& scenario);

// One session of `backend` in the test's own process, reporting to a RecordingOutlet. start(),
// stop() and cancel() each run on a thread of their own and return at once, as the command layer
// calls them; the run waits for them all and brings whatever still runs to rest when it goes.
class SessionRun {
 public:
  SessionRun(Backend backend, std::shared_ptr<SessionMachine> machine,
             SessionSettings settings = {});
  // On the simulator.
  SessionRun(Backend backend, const Json& scenario, SessionSettings settings = {});
  ~SessionRun();
  SessionRun(const SessionRun&) = delete;
  SessionRun& operator=(const SessionRun&) = delete;

  void start(std::vector<std::string> contextual = {});
  void stop();
  void cancel();

  const RecordingOutlet& outlet() const;
  // The platform calls so far, in order.
  std::vector<Json> journal() const;
  bool awaitCall(const std::string& call, std::chrono::milliseconds timeout = kHangGuard) const;
  // Waits until every operation called so far has returned.
  bool awaitOperations(std::chrono::milliseconds timeout = kHangGuard) const;

  // Waits for the dictation's end, then until everything that could still report has had its
  // chance (the platform's threads settled, the operations returned), and returns the reports
  // as the host's lines (levels left out). Fails the test when the end never comes, or anything
  // follows it.
  Lines ending();

 private:
  struct Shared;
  void run(std::function<void(DictationSession&)> operation);

  std::shared_ptr<Shared> shared_;
};

// The names of the journal's calls in order ("resumed" with the call it resumed in:
// "resumed prepare"), those of `only` alone when given.
std::vector<std::string> callNames(const std::vector<Json>& journal,
                                   const std::vector<std::string>& only = {});

// A stop bound that only a hang reaches: a stop that sits it out has missed its wake-up.
inline constexpr SessionSettings kWaitForever{std::chrono::hours(1)};

}  // namespace nelo::test
