#include "session/session_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "base/mutex.h"
#include "session/analyzer_session.h"
#include "session/legacy_session.h"

namespace nelo::test {

// What the operations' threads share with the run; the last of them to go takes it along, so a
// thread still running when the run goes (a test that failed on a hang) finds it intact.
struct SessionRun::Shared {
  std::shared_ptr<SessionMachine> machine;
  RecordingOutlet outlet;
  std::shared_ptr<DictationSession> session;  // goes first: it refers to the two above

  Mutex mutex;
  std::condition_variable returned;
  int running GUARDED_BY(mutex) = 0;  // operations that have not returned yet

  ~Shared() { session.reset(); }
};

SessionRun::SessionRun(Backend backend, std::shared_ptr<SessionMachine> machine,
                       SessionSettings settings)
    : shared_(std::make_shared<Shared>()) {
  shared_->machine = std::move(machine);
  Platform& platform = shared_->machine->platform();
  const Locale locale{"en-US"};
  SessionSetup setup{platform, shared_->outlet, locale, shared_->machine->microphone(), settings};
  if (backend == Backend::analyzer) {
    shared_->session = AnalyzerSession::make(std::move(setup));
  } else {
    shared_->session = LegacySession::make(std::move(setup));
  }
}

SessionRun::~SessionRun() {
  // A cancel ends whatever still runs: capture, recognition, a stop that waits. What it reports
  // after the end goes nowhere.
  shared_->session->cancel();
  if (!awaitOperations()) {
    ADD_FAILURE() << "an operation never returned";
  }
  shared_->machine->settle();
}

void SessionRun::run(std::function<void(DictationSession&)> operation) {
  {
    MutexLock guard(shared_->mutex);
    ++shared_->running;
  }
  std::thread([shared = shared_, operation = std::move(operation)] {
    operation(*shared->session);
    {
      MutexLock guard(shared->mutex);
      --shared->running;
    }
    shared->returned.notify_all();
  }).detach();
}

void SessionRun::start(std::vector<std::string> contextual) {
  run([contextual](DictationSession& session) { session.start(contextual); });
}

void SessionRun::stop() {
  run([](DictationSession& session) { session.stop(); });
}

void SessionRun::cancel() {
  run([](DictationSession& session) { session.cancel(); });
}

const RecordingOutlet& SessionRun::outlet() const {
  return shared_->outlet;
}

std::vector<Json> SessionRun::journal() const {
  return shared_->machine->journal();
}

bool SessionRun::awaitCall(const std::string& call, std::chrono::milliseconds timeout) const {
  return shared_->machine->awaitCall(call, timeout);
}

bool SessionRun::awaitOperations(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(shared_->mutex);
  while (shared_->running > 0) {
    if (!lock.waitUntil(shared_->returned, deadline)) return shared_->running == 0;
  }
  return true;
}

Lines SessionRun::ending() {
  const RecordingOutlet& outlet = shared_->outlet;
  if (!outlet.waitForEnd()) {
    ADD_FAILURE() << "the dictation never ended";
    return outlet.lines();
  }
  // After a stop or a cancel the platform delivers what it still has; after a failure capture
  // and analysis may go on, which only a cancel ends.
  const auto events = outlet.events();
  const auto end = std::find_if(events.begin(), events.end(), isEnd);
  if (end->value("type", "") != "error") shared_->machine->settle();
  EXPECT_TRUE(awaitOperations()) << "an operation never returned";
  const auto all = outlet.events();
  for (auto after = all.begin() + (end - events.begin()) + 1; after < all.end(); ++after) {
    ADD_FAILURE() << "reported after the end: " << after->dump();
  }
  return describeAll(all);
}

std::vector<std::string> callNames(const std::vector<Json>& journal,
                                   const std::vector<std::string>& only) {
  std::vector<std::string> names;
  for (const auto& entry : journal) {
    std::string name = entry.value("call", "");
    if (name == "resumed") name += " " + entry.value("in", "");
    if (only.empty() || std::find(only.begin(), only.end(), name) != only.end()) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace nelo::test
