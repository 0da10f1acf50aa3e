/*
 * Turns a JSON file, or a built-in document, into the simulator's scenario and logs calls for
 * tests. Loading goes from parsing through the version and shape checks to the recordings, and the
 * first stage that fails ends the process through refuse, so load returns a Scenario or not at
 * all. A journal settles on file, memory or nothing when it is constructed; in memory, each record
 * wakes the threads blocked in waitFor.
 */
#include "platform/sim/scenario.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sim/scenario_check.h"
#include "platform/sim/scenario_recordings.h"

#if defined(NELO_COVERAGE)
extern "C" void __gcov_dump(void);
#endif

namespace nelo::sim {

namespace {

[[noreturn]] void refuse(const std::string& reason) {
  const std::string line = "nelo-speech-sim: " + reason + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
#if defined(NELO_COVERAGE)
  __gcov_dump();  // the profile, which an immediate exit would lose
#endif
  // Skips destructors and atexit handlers, so nothing buffered is flushed; the message above
  // therefore goes straight to the descriptor.
  std::_Exit(2);
}

}  // namespace

const Json& Scenario::section(const std::string& name) const {
  // Static because the function returns a reference, which must outlive the call.
  static const Json empty = Json::object();
  const auto found = document.find(name);
  return found != document.end() && found->is_object() ? *found : empty;
}

Scenario Scenario::load() {
  const char* path = std::getenv("NELO_SIM_SCENARIO");
  if (path == nullptr || *path == '\0') return Scenario{demo()};
  std::ifstream file(path);
  if (!file) refuse(std::string("cannot read scenario ") + path);
  std::stringstream text;
  text << file.rdbuf();
  // With exceptions off, malformed text yields a discarded value, which the next test catches.
  Json document = Json::parse(text.str(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    refuse(std::string("scenario ") + path + " is not a JSON object");
  }
  // A missing version reads as 0 and is refused as well.
  if (document.value("version", 0) != kVersion) {
    refuse(std::string("scenario ") + path + " needs \"version\": " + std::to_string(kVersion));
  }
  if (auto problem = checkScenario(document)) refuse(std::string(path) + ": " + *problem);
  const auto folder = std::filesystem::absolute(path).parent_path();
  if (auto problem = resolveRecordings(document, folder))
    refuse(std::string(path) + ": " + *problem);
  return Scenario{std::move(document)};
}

std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  if (!object.is_object()) return keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

Json Scenario::demo() {
  return Json::parse(R"({
    "version": 1,
    "system": {"osVersion": "26.0.0", "locale": "en_US.UTF-8"},
    "microphone": {"access": true},
    "devices": [{"id": 1, "uid": "sim-mic", "name": "Simulated microphone",
                 "format": {"sampleRate": 48000, "channels": 1}}],
    "defaultDevice": 1,
    "audio": {"segments": [{"silence": 0.3}, {"tone": {"hz": 220, "amplitude": 0.3}, "seconds": 2}]},
    "transcriber": {
      "supported": {"en-US": "en-US", "en": "en-US", "en-GB": "en-US"},
      "supportedLocales": ["en-US"],
      "installedLocales": ["en-US"],
      "results": [
        {"after": "start", "ms": 400, "text": "hello"},
        {"after": "start", "ms": 700, "text": "hello world"},
        {"after": "start", "ms": 1000, "text": "hello world", "final": true},
        {"after": "start", "ms": 1400, "text": " this is"},
        {"after": "start", "ms": 1800, "text": " this is a simulated dictation"},
        {"after": "finalize", "ms": 50, "text": " this is a simulated dictation", "final": true}
      ]
    }
  })");
}

Journal::Journal() {
  const char* path = std::getenv("NELO_SIM_JOURNAL");
  if (path != nullptr && *path != '\0') {
    // Appends to what the file already holds. If opening fails, fd_ stays negative and record does
    // nothing.
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
}

Journal::Journal(InMemory) : inMemory_(true) {}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

void Journal::record(const std::string& call, Json details) {
  if (fd_ < 0 && !inMemory_) return;
  // Replaces any "call" member the details already had.
  details["call"] = call;
  if (inMemory_) {
    {
      MutexLock guard(mutex_);
      entries_.push_back(std::move(details));
    }
    recorded_.notify_all();
    return;
  }
  // Invalid UTF-8 is replaced, since dump would otherwise throw; without indentation the entry
  // stays on one line.
  const std::string line = details.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  MutexLock guard(mutex_);
  (void)!::write(fd_, line.data(), line.size());
}

std::vector<Json> Journal::entries() const {
  MutexLock guard(mutex_);
  // A copy, so the caller can read it while record goes on appending.
  return entries_;
}

bool Journal::waitFor(const std::function<bool(const Json&)>& match,
                      std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  // Entries are only ever appended, so this index stays valid while the wait releases the lock:
  // after three misses, a wake-up tests just entries_[3] onwards.
  size_t seen = 0;
  for (bool inTime = true;; inTime = lock.waitUntil(recorded_, deadline)) {
    for (; seen < entries_.size(); ++seen) {
      if (match(entries_[seen])) return true;
    }
    // Tested after the scan, so an entry that arrived right at the deadline still counts, and a
    // zero timeout still checks what is there.
    if (!inTime) return false;
  }
}

}  // namespace nelo::sim
