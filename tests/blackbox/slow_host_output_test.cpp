// A host that reads late or slowly through a small pipe, maybe non-blocking ones, while the
// recogniser delivers result after result: every line the engine writes is whole, every result
// has its partial, in order, "finalizing" and one final with every result end the output,
// whatever the host's pace.
#include <gtest/gtest.h>

#include <thread>

#include "support/event_lines.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

constexpr int kResults = 300;

// kResults final results 2 ms apart, one word each: "w0 w1 w2 ...".
Json manyResults() {
  Json results = Json::array();
  for (int i = 0; i < kResults; ++i) {
    results.push_back({{"after", "start"},
                       {"ms", 2 * i},
                       {"text", (i > 0 ? " w" : "w") + std::to_string(i)},
                       {"final", true}});
  }
  return results;
}

// "w0 w1 ... w<count - 1>".
std::string firstWords(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i > 0 ? " w" : "w") + std::to_string(i);
  return text;
}

std::string allWords() {
  return firstWords(kResults);
}

struct HostCase {
  const char* name;
  bool late;  // fills the pipe and reads nothing until "stop"; otherwise a line every 25 ms
  HostProcess::Options options;
};

void PrintTo(const HostCase& host, std::ostream* out) {
  *out << host.name;
}

class SlowHostOutput : public testing::TestWithParam<HostCase> {};

TEST_P(SlowHostOutput, WholeLinesAndAFinalWithEveryResult) {
  const HostCase& host = GetParam();
  for (const char* osVersion : {"26.0.0", "15.0.0"}) {
    SCOPED_TRACE(osVersion);
    Json recognizer = {{"results", manyResults()}};
    for (auto& result : recognizer["results"]) {
      result["after"] = "task";
      result.erase("final");
    }
    // The older interface reports whole transcripts; its last one is final once audio ends.
    std::string transcript;
    for (auto& result : recognizer["results"]) {
      transcript += result["text"].get<std::string>();
      result["text"] = transcript;
    }
    recognizer["results"].push_back(
        {{"after", "endAudio"}, {"ms", 10}, {"text", transcript}, {"final", true}});
    SimRun run(scenarioWith({{"system", {{"osVersion", osVersion}}},
                             {"transcriber", {{"results", manyResults()}}},
                             {"recognizer", recognizer}}),
               host.options);
    HostProcess& engine = run.host();
    engine.writeLine(R"({"cmd":"start"})");
    std::vector<Json> events;
    ASSERT_TRUE(engine.readUntil(isEvent("state", "listening"), kHangGuard, &events));
    if (host.late) engine.fillOutput();
    const auto readSlowly = [&](std::chrono::milliseconds span) {
      const auto until = std::chrono::steady_clock::now() + span;
      while (std::chrono::steady_clock::now() < until) {
        if (auto event = engine.readEvent(25ms)) {
          events.push_back(std::move(*event));
        } else if (engine.outputEnded()) {
          return;
        }
        std::this_thread::sleep_for(25ms);
      }
    };
    if (host.late) {
      std::this_thread::sleep_for(1s);
    } else {
      readSlowly(1s);
    }
    engine.writeLine(R"({"cmd":"stop"})");
    readSlowly(60s);
    EXPECT_EQ(engine.waitForExit(), 0);

    // Nothing but levels may be skipped for a slow host: every result's partial, in order, then
    // "finalizing" and the final, and nothing after it.
    std::vector<std::string> partials;
    Lines others;
    for (const auto& event : events) {
      if (isEvent("partial")(event)) {
        partials.push_back(event["text"]);
      } else if (!isEvent("level")(event)) {
        others.push_back(describe(event));
      }
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= kResults; ++i) expected.push_back(firstWords(i));
    // The older interface's final result is a partial too, the whole transcript once more.
    if (std::string(osVersion) == "15.0.0") expected.push_back(allWords());
    EXPECT_EQ(partials, expected);
    EXPECT_EQ(others,
              (Lines{"ready", "state preparing", "state finalizing", "final " + allWords()}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SlowHostOutput,
    testing::Values(HostCase{"SlowOn4KiB", false, {.outputPipeSize = 4096, .readChunk = 64}},
                    HostCase{"SlowOnNonBlocking4KiB",
                             false,
                             {.outputPipeSize = 4096,
                              .nonBlockingOutput = true,
                              .nonBlockingInput = true,
                              .readChunk = 64}},
                    HostCase{"LateOnNonBlocking4KiB",
                             true,
                             {.outputPipeSize = 4096,
                              .nonBlockingOutput = true,
                              .nonBlockingInput = true,
                              .fillableOutput = true}}),
    [](const testing::TestParamInfo<HostCase>& testCase) {
      return std::string(testCase.param.name);
    });

}  // namespace
}  // namespace nelo::test
