// The audio contracts on the simulator: its scripted engine, and the converter its platform makes.
#include "contract/audio_converter_contract.h"
#include "contract/audio_engine_contract.h"
#include "platform/platform.h"
#include "platform/sim/sim_audio.h"

namespace nelo::test {
namespace {

// A scenario and what an engine built on it refers to.
struct SimMachine {
  explicit SimMachine(sim::Json document) : scenario{std::move(document)}, catalogue(scenario) {}
  sim::Scenario scenario;
  sim::Journal journal;
  sim::SimDeviceCatalogue catalogue;
};

AudioEngineRig simEngineOn(sim::Json document) {
  auto machine = std::make_shared<SimMachine>(std::move(document));
  auto engine = std::make_unique<sim::SimAudioEngine>(machine->scenario, machine->catalogue,
                                                      machine->journal);
  return {machine, std::move(engine)};
}

AudioEngineBackend simAudioEngines() {
  return {"Simulator",
          [] {
            // One microphone playing silence in real time, the simulator's default machine.
            return simEngineOn({{"version", 1}});
          },
          [] {
            return simEngineOn({{"version", 1}, {"devices", sim::Json::array()}});
          }};
}

AudioConverterBackend simConverters() {
  return {"Simulator", [](const AudioFormat& from, const AudioFormat& to) {
            static const auto platform = makePlatform();
            return platform->makeAudioConverter(from, to);
          }};
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Simulator, AudioEngineContract, testing::Values(simAudioEngines()),
                         [](const auto& instance) { return instance.param.name; });
INSTANTIATE_TEST_SUITE_P(Simulator, AudioConverterContract, testing::Values(simConverters()),
                         [](const auto& instance) { return instance.param.name; });

}  // namespace nelo::test
