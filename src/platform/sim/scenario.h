#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/mutex.h"

namespace nelo::sim {

using Json = nlohmann::json;

// The scenario document that drives the simulator (format: docs/simulator.md). Read once at
// start-up from the file named by NELO_SIM_SCENARIO; without it the built-in demo scenario runs.
struct Scenario {
  static constexpr int kVersion = 1;

  Json document;

  // The named section, or an empty object.
  const Json& section(const std::string& name) const;

  // Reads the scenario; a file that cannot be read or understood ends the process with status 2
  // and one line on standard error, since a broken test setup must not pass for a dictation.
  static Scenario load();
  static Json demo();
};

// The keys of an object, by name as the document keeps them; none when it is no object. The
// languages a speech service of the scenario offers are such keys.
std::vector<std::string> keysOf(const Json& object);

// Records the platform calls the engine makes, so that tests can check what reached the platform:
// one JSON object per line in the file named by NELO_SIM_JOURNAL (nothing without it), or, for a
// test that runs the platform in its own process, in memory.
class Journal {
 public:
  Journal();
  struct InMemory {};
  explicit Journal(InMemory);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  void record(const std::string& call, Json details = Json::object());

  // In memory only: the calls so far, in order ({"call":"prepare"}, ...).
  std::vector<Json> entries() const EXCLUDES(mutex_);
  // In memory only: waits until an entry matches; false when none did by the deadline.
  bool waitFor(const std::function<bool(const Json&)>& match,
               std::chrono::milliseconds timeout) const EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;  // one line at a time
  mutable std::condition_variable recorded_;
  int fd_ = -1;
  bool inMemory_ = false;
  std::vector<Json> entries_ GUARDED_BY(mutex_);
};

}  // namespace nelo::sim
