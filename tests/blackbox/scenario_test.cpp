// What the simulator makes of a scenario before any dictation: a host's test that names a
// recording or a timeline the simulator cannot play must fail at once, not pass in silence.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "support/event_lines.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

// A result is refused when an end or error would come first. Finishing adds an end 20 ms after
// "finalized", so a result at 30 ms can never fire while one at 20 ms can. With finalizeMs 100
// that end falls 120 ms after "finalize": a result at 110 ms plays, one at 150 ms does not. On one
// anchor at the same moment, the entry listed first goes first.
TEST(Scenario, RefusesWhatItCannotPlayWithOneLineAndStatusTwo) {
  // This sits exactly on the boundary: it is due together with the added end, which is scheduled
  // later and so lets it through.
  const Json finalizedAt20 = {{"after", "finalized"}, {"ms", 20}, {"text", "tie"}};
  const struct {
    const char* what;
    Json overrides;
    // A fragment, not the full message: it names the faulty entry by its path and index in the
    // scenario.
    std::string problem;  // empty: the scenario plays
  } cases[] = {
      {"a missing recording",
       {{"audio", {{"segments", {{{"silence", 0.1}}, {{"file", "nowhere.wav"}}}}}}},
       "scenario.audio.segments[1].file cannot be played: "},
      {"a device's missing recording",
       {{"devices", {{{"id", 1}, {"audio", {{"segments", {{{"file", "/nowhere/mic.wav"}}}}}}}}}},
       "scenario.devices[0].audio.segments[0].file cannot be played: /nowhere/mic.wav"},
      {"an anchor that never comes",
       {{"transcriber", {{"results", {{{"after", "finalise"}, {"ms", 10}, {"text", "x"}}}}}}},
       "scenario.transcriber.results[0].after is \"finalise\""},
      {"a legacy result without its anchor",
       {{"system", {{"osVersion", "15.0.0"}}},
        {"recognizer", {{"results", {{{"ms", 10}, {"text", "x"}, {"final", true}}}}}}},
       "scenario.recognizer.results[0].after is \"start\""},
      {"a timeline for the other back end, not played",
       {{"recognizer", {{"results", {{{"ms", 10}, {"text", "x"}, {"final", true}}}}}}},
       ""},
      {"a result after an end on its anchor",
       {{"transcriber",
         {{"results",
           {{{"after", "start"}, {"ms", 100}, {"end", true}},
            {{"after", "start"}, {"ms", 200}, {"text", "late"}}}}}}},
       "scenario.transcriber.results[1] can never fire"},
      {"a result listed after an error due at the same moment",
       {{"transcriber",
         {{"results",
           {{{"after", "cancel"}, {"ms", 0}, {"error", "gone"}},
            {{"after", "cancel"}, {"ms", 0}, {"text", "late"}}}}}}},
       "scenario.transcriber.results[1] can never fire"},
      {"a result after the end that finishing adds",
       {{"transcriber", {{"results", {{{"after", "finalized"}, {"ms", 30}, {"text", "late"}}}}}}},
       "scenario.transcriber.results[0] can never fire"},
      {"an end on finalize before a result on finalized at the same moment",
       {{"transcriber",
         {{"endAfterFinalize", false},
          {"results",
           {{{"after", "finalized"}, {"ms", 20}, {"text", "late"}},
            {{"after", "finalize"}, {"ms", 20}, {"end", true}}}}}}},
       "scenario.transcriber.results[0] can never fire"},
      {"a result due with the end that finishing adds, which is scheduled after it",
       {{"transcriber", {{"results", {finalizedAt20}}}}},
       ""},
      {"a result after finalize that outlasts finishing and the end",
       {{"transcriber",
         {{"finalizeMs", 100},
          {"results", {{{"after", "finalize"}, {"ms", 150}, {"text", "late"}}}}}}},
       "scenario.transcriber.results[0] can never fire"},
      {"a result after finalize, during finishing",
       {{"transcriber",
         {{"finalizeMs", 100},
          {"results", {{{"after", "finalize"}, {"ms", 110}, {"text", "in time"}}}}}}},
       ""},
      {"a result listed before an end due at the same moment",
       {{"transcriber",
         {{"results",
           {{{"after", "start"}, {"ms", 100}, {"text", "last"}},
            {{"after", "start"}, {"ms", 100}, {"end", true}}}}}}},
       ""},
      {"no end after finishing",
       {{"transcriber",
         {{"endAfterFinalize", false},
          {"results", {{{"after", "finalized"}, {"ms", 500}, {"text", "late"}}}}}}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Refused scenarios report on standard error, so the run has to permit output there; the
    // accepted ones are checked below to have written none.
    SimRun run(scenarioWith(c.overrides), {.allowStandardError = true});
    auto& host = run.host();
    if (c.problem.empty()) {
      // Reaching "ready" proves the scenario was accepted. Input is then closed without a "start",
      // so the timeline is checked but not played.
      EXPECT_TRUE(host.readUntil(isEvent("ready")));
      host.closeInput();
      EXPECT_EQ(host.waitForExit(), 0);
      EXPECT_EQ(host.standardError(), "");
      continue;
    }
    // A refusal comes before any event, even "ready", so a host cannot mistake it for a started
    // engine.
    EXPECT_EQ(host.readAll(), std::vector<Json>{});
    EXPECT_EQ(host.waitForExit(), 2);
    const std::string& line = host.standardError();
    // Position 0 makes this a prefix check: the line must open with the program's name and the
    // full path of the scenario file.
    EXPECT_EQ(line.find("nelo-speech-sim: " + run.folder() + "/scenario.json: "), 0u) << line;
    EXPECT_NE(line.find(c.problem), std::string::npos) << line;
    // One newline in total, together with the check that it is the last character, means exactly
    // one complete line.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    // The emptiness test comes first because back() on an empty string is undefined.
    EXPECT_TRUE(!line.empty() && line.back() == '\n');
  }
}

TEST(Scenario, FindsARecordingBesideTheScenario) {
  // A folder holding a scenario and its recording, away from the engine's working directory.
  std::string pattern = (std::filesystem::temp_directory_path() / "nelo-recording-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, which is why the pattern is a mutable string
  // and not a literal.
  const std::filesystem::path folder = mkdtemp(pattern.data());
  // If the two folders were the same, a bare file name would also be found through the working
  // directory and the test would prove nothing.
  ASSERT_NE(std::filesystem::current_path(), folder);
  {
    // One second of a loud constant, as raw 16-bit samples.
    std::ofstream raw(folder / "loud.raw", std::ios::binary);
    // 16000 samples at 16000 per second last one second. The value 16000 is about 0.49 of the
    // 16-bit full scale of 32768, well clear of silence.
    const std::vector<int16_t> samples(16000, int16_t{16000});
    // write counts bytes and each sample takes two, so 32000 bytes go out. The enclosing block
    // closes the stream, which flushes it before the engine opens the file.
    raw.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
  }
  // Raw samples carry no header, so the scenario has to state the rate and channel count. The file
  // is named without a folder, which leaves its location for the simulator to work out.
  Json scenario = scenarioWith(
      {{"audio",
        {{"segments",
          {{{"file", "loud.raw"}, {"raw", {{"sampleRate", 16000}, {"channels", 1}}}}}}}}});
  // The temporary stream is destroyed at the end of this statement, so the scenario is completely
  // written before the process starts.
  std::ofstream(folder / "scenario.json") << scenario.dump();

  // The process is started directly, with the environment variable pointing at the scenario in
  // this test's own folder.
  HostProcess host(NELO_SIM_EXECUTABLE,
                   {.env = {{"NELO_SIM_SCENARIO", (folder / "scenario.json").string()}}});
  host.writeLine(R"({"cmd":"start"})");
  // A level above 0.3 is the evidence that the samples were read and played; other events, and
  // levels without a value, are passed over.
  const auto loud = host.readUntil([](const Json& event) {
    return event.value("type", "") == "level" && event.value("value", 0.0) > 0.3;
  });
  EXPECT_TRUE(loud) << "the recording was not played";
  host.writeLine(R"({"cmd":"cancel"})");
  EXPECT_EQ(host.waitForExit(), 0);
  // Removed only after the engine has exited, when it can no longer be reading the recording.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace nelo::test
