// The "availability" report of --probe.
#include <gtest/gtest.h>

#include "support/event_lines.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

// Runs the probe and returns its one line, checking that nothing else happened.
Json probe(const Json& scenario, std::vector<std::string> extraArgs = {}) {
  // The option goes first and a test's own arguments follow it, so extraArgs can show whether
  // further options change the report.
  std::vector<std::string> args{"--probe"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  SimRun run(scenario, {.args = args});
  const auto events = run.host().readAll();
  EXPECT_EQ(run.host().waitForExit(), 0);
  EXPECT_EQ(events.size(), 1u);
  // A probe may only look: it must not ask the user for permission, install a language or start
  // capture. The simulator's record of calls is searched for each of these, since the single
  // output line would not reveal them.
  for (const char* call : {"requestMicrophoneAccess", "requestAuthorization", "start",
                           "downloadAndInstall", "makeAnalyzer"}) {
    EXPECT_TRUE(run.calls(call).empty()) << "the probe called " << call;
  }
  // The checks above do not stop the helper, so a probe that printed nothing still gets here; a
  // null value then avoids indexing an empty vector.
  return events.empty() ? Json() : events[0];
}

// Four devices of which two may be listed: "speakers" has no input streams and "hidden" is marked
// hidden. The null name of "usb", also the default device, tests the fallback for a missing name.
const Json kDevices = {{"devices",
                        {{{"id", 3}, {"uid", "speakers"}, {"inputStreams", false}},
                         {{"id", 4}, {"uid", "mic"}, {"name", "Mic"}},
                         {{"id", 5}, {"uid", "usb"}, {"name", nullptr}},
                         {{"id", 6}, {"uid", "hidden"}, {"hidden", 1}}}},
                       {"defaultDevice", 5}};

// Microphone status 2 gives "denied" although "access" is true, because the probe reads the status
// and never makes the request.
TEST(Probe, ReportsTheAnalyzerGeneration) {
  Json overrides = kDevices;
  overrides["microphone"] = {{"access", true}, {"status", 2}};
  overrides["recognizer"] = {{"authorizationStatus", 1}};
  // The report keeps order and duplicates, and writes fr_FR as fr-FR. That language is listed as
  // installed although it is not among the supported ones.
  overrides["transcriber"] = {{"supportedLocales", {"en-US", "de-DE", "en-US"}},
                              {"installedLocales", {"fr_FR", "en-US"}}};
  // Both options name something that exists, yet the report still lists both microphones and every
  // language: they do not narrow it.
  const Json report = probe(scenarioWith(overrides), {"--locale", "de-DE", "--device", "mic"});
  // The whole object is compared, so an extra member fails as surely as a missing one. The
  // nameless device appears under its uid, "usb".
  EXPECT_EQ(report, Json::parse(R"({
    "type": "availability", "mic": "denied",
    "inputDevices": [{"uid": "mic", "name": "Mic", "isDefault": false},
                     {"uid": "usb", "name": "usb", "isDefault": true}],
    "engine": "analyzer", "speech": "granted",
    "supportedLocales": ["en-US", "de-DE", "en-US"],
    "installedLocales": ["fr-FR", "en-US"]})"));
}

// Here the installed list is filtered from the supported one, keeping order and duplicates: de-DE
// drops out because no recogniser can be created and fr-FR because it is not on the device.
// Authorisation status 1 reads "denied" here but "granted" with the analyzer.
TEST(Probe, ReportsTheLegacyGenerationWithInstalledAsASubsequence) {
  const Json report =
      probe(scenarioWith({{"system", {{"osVersion", "15.0.0"}}},
                          {"microphone", {{"status", 1}}},
                          {"recognizer",
                           {{"authorizationStatus", 1},
                            {"supportedLocales", {"en-US", "de-DE", "fr-FR", "ja-JP", "en-US"}},
                            {"locales",
                             {{"en-US", Json::object()},
                              {"de-DE", {{"create", false}}},
                              {"fr-FR", {{"onDevice", false}}},
                              {"ja-JP", {{"available", false}}}}}}}}));
  EXPECT_EQ(report["engine"], "legacy");
  EXPECT_EQ(report["speech"], "denied");
  EXPECT_EQ(report["mic"], "restricted");
  EXPECT_EQ(report["supportedLocales"], Json({"en-US", "de-DE", "fr-FR", "ja-JP", "en-US"}));
  // An unavailable recogniser still counts when it recognises on the device.
  EXPECT_EQ(report["installedLocales"], Json({"en-US", "ja-JP", "en-US"}));
}

TEST(Probe, StillReportsEveryMemberWithNothingToOffer) {
  struct Case {
    const char* what;
    Json overrides;
    Json devices;
  };
  // Each case pairs device overrides with the expected inputDevices. A failing query gives the
  // same empty list as having no devices, and a hidden default leaves the visible microphone with
  // isDefault false rather than promoting it.
  const std::vector<Case> cases = {
      {"no devices", {{"devices", Json::array()}, {"defaultDevice", nullptr}}, Json::array()},
      {"device queries failing",
       {{"hardware", {{"failing", {"deviceList", "defaultDevice"}}}}},
       Json::array()},
      {"a hidden default",
       {{"devices",
         {{{"id", 2}, {"uid", "mic"}, {"name", "Mic"}}, {{"id", 9}, {"uid", "h"}, {"hidden", 1}}}},
        {"defaultDevice", 9}},
       Json::array({{{"uid", "mic"}, {"name", "Mic"}, {"isDefault", false}}})},
  };
  for (const auto& c : cases) {
    const Json report = probe(scenarioWith(c.overrides));
    // The seven are type, mic, inputDevices, engine, speech, supportedLocales and
    // installedLocales: an empty list must be written out, not omitted.
    EXPECT_EQ(report.size(), 7u) << c.what;
    EXPECT_EQ(report["inputDevices"], c.devices) << c.what;
    EXPECT_EQ(report["supportedLocales"], Json::array()) << c.what;
    EXPECT_EQ(report["installedLocales"], Json::array()) << c.what;
  }
}

}  // namespace
}  // namespace nelo::test
