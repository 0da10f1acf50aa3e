// A host that reads late or slowly through a small pipe, maybe non-blocking ones, while the
// recogniser delivers result after result: every line the engine writes is whole, one terminal
// line ends the output, and the final holds every result, whatever the host's pace.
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

std::string allWords() {
  std::string text;
  for (int i = 0; i < kResults; ++i) text += (i > 0 ? " w" : "w") + std::to_string(i);
  return text;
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

    size_t terminal = 0;
    std::string lastPartial;
    for (const auto& event : events) {
      if (isEvent("final")(event) || isEvent("error")(event) ||
          isEvent("state", "cancelled")(event)) {
        ++terminal;
      }
      if (isEvent("partial")(event)) {
        const std::string text = event["text"];
        EXPECT_TRUE(text.starts_with(lastPartial)) << "out of order: " << text;
        lastPartial = text;
      }
    }
    EXPECT_EQ(terminal, 1u);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(describe(events.back()), "final " + allWords());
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
