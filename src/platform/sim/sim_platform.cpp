/*
 * Gathers the simulated clock, permission, audio and speech parts into one Platform, each
 * configured from its section of the scenario and most of them writing to a shared journal.
 * SimPlatform owns the scenario, the journal and the device catalogue, and its parts borrow them
 * by reference. Audio engines it hands out borrow the catalogue and journal too, so they must be
 * destroyed before the platform.
 */
#include "platform/sim/sim_platform.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/sim/sim_audio.h"
#include "platform/sim/sim_recognition.h"
#include "platform/sim/sim_transcription.h"
#include "platform/sim/timeline.h"
#include "platform/soxr/soxr_converter.h"

namespace nelo {

namespace {

using sim::Json;

// Reading stops at the first part that does not match: "26.1" sets major and minor and leaves the
// patch version as OperatingSystemVersion initialises it.
OperatingSystemVersion parseVersion(const std::string& text) {
  OperatingSystemVersion version;
  std::sscanf(text.c_str(), "%d.%d.%d", &version.majorVersion, &version.minorVersion,
              &version.patchVersion);
  return version;
}

class SimClock : public WallClock {
 public:
  double now() override {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
  }
};

// The "microphone" section: the answer to the access request (true, false, or "never" for a
// request that is never answered), after "delayMs", and the status the probe reads.
class SimMicrophonePermission : public MicrophonePermission {
 public:
  SimMicrophonePermission(const Json& section, sim::Journal& journal)
      : section_(section), journal_(journal) {}

  void requestAccess(std::function<void(bool)> handler) override {
    journal_.record("requestMicrophoneAccess");
    const Json access = section_.value("access", Json(true));
    // Any string counts as unanswered, and the handler is dropped without a call. Other values
    // that are not booleans are answered as a refusal.
    if (access.is_string()) return;  // "never": the user has not answered yet
    const bool granted = access.is_boolean() && access.get<bool>();
    const double delay = section_.value("delayMs", 0.0);
    // Without a delay the handler runs on the caller's thread before requestAccess() returns, so
    // the caller must not hold a lock that the handler needs.
    if (delay <= 0) {
      handler(granted);
      return;
    }
    // The detached thread holds copies and not `this`, so it can outlast the platform; whatever
    // the handler refers to must last as long.
    std::thread([handler = std::move(handler), granted, delay] {
      sim::sleepMs(delay);
      handler(granted);
    }).detach();
  }

  int authorizationStatus() override {
    const Json access = section_.value("access", Json(true));
    // Without a "status" the probe agrees with the request: true reads as 3, false as 2, and
    // "never" as 0, not yet determined. An explicit "status" can contradict the answer.
    const int fallback = access.is_boolean() ? (access.get<bool>() ? 3 : 2) : 0;
    return section_.value("status", fallback);
  }

 private:
  const Json section_;
  sim::Journal& journal_;
};

class SimPlatform : public Platform {
 public:
  SimPlatform(sim::Scenario scenario, std::shared_ptr<sim::Journal> journal)
      : scenario_(std::move(scenario)),
        journal_(std::move(journal)),
        system_(scenario_.section("system")),
        catalogue_(scenario_),
        microphone_(scenario_.section("microphone"), *journal_),
        hardware_(catalogue_),
        transcription_(scenario_, *journal_),
        recognition_(scenario_, *journal_) {}

  OperatingSystemVersion operatingSystemVersion() override {
    return parseVersion(system_.value("osVersion", std::string("26.0.0")));
  }
  std::optional<std::string> currentLocaleIdentifier() override {
    const Json locale = system_.value("locale", Json("en_US.UTF-8"));
    // A null locale means the system names none, whereas a missing key gives the default above.
    if (!locale.is_string()) return std::nullopt;
    return locale.get<std::string>();
  }
  WallClock& wallClock() override { return clock_; }
  MicrophonePermission& microphonePermission() override { return microphone_; }
  AudioHardware& audioHardware() override { return hardware_; }
  std::unique_ptr<AudioEngine> makeAudioEngine() override {
    // Every engine starts from the scenario's default device and keeps its own selection.
    return std::make_unique<sim::SimAudioEngine>(scenario_, catalogue_, *journal_);
  }
  std::unique_ptr<AudioConverter> makeAudioConverter(const AudioFormat& from,
                                                     const AudioFormat& to) override {
    // A null converter plays the case of a conversion that cannot be set up; otherwise the
    // resampling is real.
    if (scenario_.section("converter").value("fail", false)) return nullptr;
    return SoxrConverter::make(from, to);
  }
  SpeechTranscription& speechTranscription() override { return transcription_; }
  SpeechRecognition& speechRecognition() override { return recognition_; }

 private:
  // Members are built in this order: scenario_ and journal_ come first because later initialisers
  // read them, and catalogue_ stands before hardware_, which refers to it.
  sim::Scenario scenario_;
  const std::shared_ptr<sim::Journal> journal_;
  const Json system_;
  SimClock clock_;
  sim::SimDeviceCatalogue catalogue_;
  SimMicrophonePermission microphone_;
  sim::SimAudioHardware hardware_;
  sim::SimTranscription transcription_;
  sim::SimRecognition recognition_;
};

}  // namespace

namespace sim {

std::unique_ptr<Platform> makeSimPlatform(Scenario scenario, std::shared_ptr<Journal> journal) {
  return std::make_unique<SimPlatform>(std::move(scenario), std::move(journal));
}

}  // namespace sim

std::unique_ptr<Platform> makePlatform() {
  return sim::makeSimPlatform(sim::Scenario::load(), std::make_shared<sim::Journal>());
}

}  // namespace nelo
