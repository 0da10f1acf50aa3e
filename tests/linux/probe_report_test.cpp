// The --probe report of the real engine against PulseAudio servers of the test's own.
#include <gtest/gtest.h>

#include "linux/pulse_fixture.h"
#include "support/host_process.h"

namespace nelo::test {
namespace {

// Runs the engine to its end with PULSE_SERVER pointing at the given server. Exit status 0 and
// exactly one event are checked here, so they hold for every test below; without an event the
// result is a null Json.
Json probeOn(const std::string& server) {
  HostProcess engine(NELO_SPEECH_EXECUTABLE,
                     {.args = {"--probe", "--locale", "fr-FR", "--device", "nothing"},
                      .env = {{"PULSE_SERVER", server}}});
  const auto events = engine.readAll();
  EXPECT_EQ(engine.waitForExit(), 0);
  EXPECT_EQ(events.size(), 1u);
  return events.empty() ? Json() : events[0];
}

TEST(PulseAudioOnlyProbeReport, ListsTheMicrophoneAsDefaultAndLeavesTheMonitorOut) {
  PrivatePulseServer pulse;
  pulse.pactl("load-module module-null-sink sink_name=SPK norewinds=1");
  pulse.pactl(
      "load-module module-remap-source source_name=MIC master=SPK.monitor "
      "\"source_properties='device.description=Desk_mic device.class=sound'\"");
  // The default source may change only after the module has loaded, so probing earlier could miss
  // isDefault.
  ASSERT_TRUE(eventually([&] { return pulse.pactl("get-default-source").find("MIC") == 0; }));

  const Json report = probeOn(pulse.server());
  EXPECT_EQ(report["type"], "availability");
  // The seven are type, mic, engine, speech, inputDevices and the two locale lists; a new field
  // has to be counted here and in the test below.
  EXPECT_EQ(report.size(), 7u);
  EXPECT_EQ(report["mic"], "granted");
  EXPECT_EQ(report["engine"], "analyzer");
  EXPECT_EQ(report["speech"], "granted");
  EXPECT_EQ(report["inputDevices"],
            Json::parse(R"([{"uid":"MIC","name":"Desk_mic","isDefault":true}])"));
  for (const char* list : {"supportedLocales", "installedLocales"}) {
    const auto& tags = report[list];
    EXPECT_NE(std::find(tags.begin(), tags.end(), "en-US"), tags.end()) << list;
  }
}

TEST(ProbeReport, WithoutAServerListsNothingAndStillSucceeds) {
  // No socket exists at this path, so the connection fails, yet probeOn() still demands exit
  // status 0.
  const Json report = probeOn("unix:/nonexistent/nelo-pulse/native");
  EXPECT_EQ(report.size(), 7u);
  EXPECT_EQ(report["mic"], "undetermined");
  EXPECT_EQ(report["inputDevices"], Json::array());
  EXPECT_EQ(report["engine"], "analyzer");
}

TEST(PulseAudioOnlyProbeReport, AServerWithOnlyAMonitorHasNoDefaultMicrophone) {
  PrivatePulseServer pulse;
  pulse.pactl("load-module module-null-sink sink_name=SPK norewinds=1");
  const Json report = probeOn(pulse.server());
  EXPECT_EQ(report["inputDevices"], Json::array());
  // "granted" needs a server that answers, not a microphone: the device list is empty in both this
  // test and the one above, but there mic is "undetermined".
  EXPECT_EQ(report["mic"], "granted");
}

}  // namespace
}  // namespace nelo::test
