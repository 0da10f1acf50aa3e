// The audio contracts on the simulator: its scripted engine, and the converter its platform makes.
#include "contract/audio_converter_contract.h"
#include "contract/audio_engine_contract.h"
#include "contract/device_selection_contract.h"
#include "platform/platform.h"
#include "platform/sim/sim_audio.h"

namespace nelo::test {
namespace {

// A scenario and what an engine built on it refers to.
struct SimMachine {
  // The document is taken by value and moved into the scenario, so the machine owns its script and
  // nothing refers back to the caller's JSON.
  explicit SimMachine(sim::Json document) : scenario{std::move(document)}, catalogue(scenario) {}
  sim::Scenario scenario;
  sim::Journal journal;
  // Must stay declared after scenario: members are initialised in declaration order, and the
  // catalogue is built from the finished scenario.
  sim::SimDeviceCatalogue catalogue;
};

AudioEngineRig simEngineOn(sim::Json document) {
  auto machine = std::make_shared<SimMachine>(std::move(document));
  auto engine = std::make_unique<sim::SimAudioEngine>(machine->scenario, machine->catalogue,
                                                      machine->journal);
  // The rig's surroundings share ownership of the machine. The rig destroys its engine first, so
  // the scenario, catalogue and journal outlast it.
  return {machine, std::move(engine)};
}

AudioEngineBackend simAudioEngines() {
  return {"Simulator",
          [] {
            // One microphone playing silence in real time, the simulator's default machine.
            return simEngineOn({{"version", 1}});
          },
          [] {
            // The empty array has to be spelled out, because leaving "devices" out gives the
            // default microphone, as above.
            return simEngineOn({{"version", 1}, {"devices", sim::Json::array()}});
          }};
}

// The suite's two microphones, with speakers and a hidden microphone between them.
DeviceSelectionBackend simDevices() {
  return {"Simulator", [] {
            // The default is the last device, 9, so a catalogue that merely took the first
            // microphone as default would fail the suite.
            auto machine = std::make_shared<SimMachine>(sim::Json::parse(R"({
              "version": 1,
              "devices": [
                {"id": 3, "uid": "first", "name": "First microphone",
                 "format": {"sampleRate": 44100, "channels": 1}},
                {"id": 5, "uid": "speakers", "name": "Speakers", "inputStreams": false},
                {"id": 7, "uid": "hidden", "name": "Hidden microphone", "hidden": 1},
                {"id": 9, "uid": "second", "name": "Second microphone",
                 "format": {"sampleRate": 22050, "channels": 2}}],
              "defaultDevice": 9})"));
            DeviceMachine staged;
            staged.hardware = std::make_unique<sim::SimAudioHardware>(machine->catalogue);
            // Hardware and engines are built on the same catalogue. The captured pointer keeps the
            // machine alive for later calls, but a returned engine does not own it.
            staged.makeEngine = [machine] {
              return std::make_unique<sim::SimAudioEngine>(machine->scenario, machine->catalogue,
                                                           machine->journal);
            };
            staged.outputOnly = {"speakers"};
            staged.hidden = {"hidden"};
            staged.unplug = [machine](const std::string& uid) {
              // Removes the device from the shared catalogue only, leaving the scenario as it was;
              // a UID that matches nothing changes nothing.
              std::erase_if(machine->catalogue.devices,
                            [&](const sim::SimDevice& device) { return device.uid == uid; });
            };
            staged.surroundings = machine;
            return staged;
          }};
}

AudioConverterBackend simConverters() {
  return {"Simulator", [](const AudioFormat& from, const AudioFormat& to) {
            // Made on the first call and kept until the program exits, so one platform serves
            // every converter the suite asks for.
            static const auto platform = makePlatform();
            return platform->makeAudioConverter(from, to);
          }};
}

}  // namespace

// The backend's name becomes the suffix of each test's name, so it may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Simulator, AudioEngineContract, testing::Values(simAudioEngines()),
                         [](const auto& instance) { return instance.param.name; });
INSTANTIATE_TEST_SUITE_P(Simulator, DeviceSelectionContract, testing::Values(simDevices()),
                         [](const auto& instance) { return instance.param.name; });
INSTANTIATE_TEST_SUITE_P(Simulator, AudioConverterContract, testing::Values(simConverters()),
                         [](const auto& instance) { return instance.param.name; });

}  // namespace nelo::test
