// Both sessions in the test's own process, driven as the command layer drives them: every order
// of start, stop and cancel, the recogniser's answers and failures, and what the host hears of
// them. A stop that misses its wake-up waits here until the test's hang guard (the bound is an
// hour unless a case says otherwise); a report after the end, or an end without "finalizing",
// fails the case.
#include <gtest/gtest.h>

#include <cctype>

#include "session/session_run.h"

namespace nelo::test {
namespace {

// One command, or a wait for what the host hears: "start", "stop", "cancel", or "await " and a
// line ("await state listening", "await partial hi").
using Step = std::string;

struct Order {
  const char* what;
  Backend backend;
  Json scenario;
  std::vector<Step> steps;
  Lines lines;  // everything the host hears, levels aside
  SessionSettings settings = kWaitForever;
};

void PrintTo(const Order& order, std::ostream* out) {
  *out << order.what;
}

Json transcriber(const Json& fields) {
  Json section = {{"supported", {{"en-US", "en-US"}}}};
  for (const auto& [key, value] : fields.items()) section[key] = value;
  return {{"transcriber", section}};
}

Json recognizer(const Json& fields) {
  return {{"recognizer", fields}};
}

constexpr SessionSettings kShortBound{std::chrono::milliseconds(100)};

// Results come well after "listening", so that the lines come in one order.
const Json kHeard = {{"after", "start"}, {"ms", 200}, {"text", "hello"}};
const Json kHeardByTask = {{"after", "task"}, {"ms", 200}, {"text", "hello"}};

const std::vector<Order>& orders() {
  static const std::vector<Order> table = {
      // The analyzer.
      {"analyzer: stop while listening, the results end after finalize",
       Backend::analyzer,
       transcriber(
           {{"results",
             {kHeard,
              {{"after", "finalize"}, {"ms", 10}, {"text", "hello world"}, {"final", true}}}}}),
       {"start", "await partial hello", "stop"},
       {"state preparing", "state listening", "partial hello", "state finalizing",
        "partial hello world", "final hello world"}},
      {"analyzer: the results ended before the stop",
       Backend::analyzer,
       transcriber({{"results", {{{"after", "start"}, {"ms", 0}, {"end", true}}}}}),
       {"start", "await state listening", "stop"},
       {"state preparing", "state listening", "state finalizing", "final "}},
      {"analyzer: the results end while finalize runs",
       Backend::analyzer,
       transcriber({{"finalizeMs", 300},
                    {"endAfterFinalize", false},
                    {"results", {kHeard, {{"after", "finalize"}, {"ms", 100}, {"end", true}}}}}),
       {"start", "await partial hello", "stop"},
       {"state preparing", "state listening", "partial hello", "state finalizing", "final hello"}},
      {"analyzer: stop during the download",
       Backend::analyzer,
       transcriber({{"assetStatus", "supported"},
                    {"installationRequest", {{"progress", {0.5, 1.0}}, {"stepMs", 200}}}}),
       {"start", "await state downloading 0", "stop"},
       {"state preparing", "state downloading 0", "state finalizing", "state downloading 0.5",
        "state downloading 1.0", "final "}},
      {"analyzer: the results fail after the stop",
       Backend::analyzer,
       transcriber({{"endAfterFinalize", false},
                    {"results", {kHeard, {{"after", "finalize"}, {"ms", 10}, {"error", "gone"}}}}}),
       {"start", "await partial hello", "stop"},
       {"state preparing", "state listening", "partial hello", "state finalizing", "final hello"}},
      {"analyzer: cancel while the stop waits",
       Backend::analyzer,
       transcriber({{"endAfterFinalize", false}, {"results", {kHeard}}}),
       {"start", "await partial hello", "stop", "await state finalizing", "cancel"},
       {"state preparing", "state listening", "partial hello", "state finalizing",
        "state cancelled"}},
      {"analyzer: the results fail while listening",
       Backend::analyzer,
       transcriber({{"results", {kHeard, {{"after", "start"}, {"ms", 300}, {"error", "died"}}}}}),
       {"start"},
       {"state preparing", "state listening", "partial hello",
        "error engine_failed: transcription failed: died"}},
      // The legacy recogniser.
      {"legacy: stop while listening, the recogniser answers the end of the audio",
       Backend::legacy,
       recognizer({{"results",
                    {kHeardByTask,
                     {{"after", "endAudio"}, {"ms", 50}, {"text", "hello world"}, {"final", true}},
                     {{"after", "endAudio"}, {"ms", 300}, {"text", "said after the final"}}}}}),
       {"start", "await partial hello", "stop"},
       {"state preparing", "state listening", "partial hello", "state finalizing",
        "partial hello world", "final hello world"}},
      {"legacy: a final result before the stop ends nothing",
       Backend::legacy,
       recognizer(
           {{"results",
             {{{"after", "task"}, {"ms", 200}, {"text", "hello"}, {"final", true}},
              {{"after", "endAudio"}, {"ms", 50}, {"text", "hello again"}, {"final", true}}}}}),
       {"start", "await partial hello", "stop"},
       {"state preparing", "state listening", "partial hello", "state finalizing",
        "partial hello again", "final hello again"}},
      {"legacy: an error after the stop ends the wait",
       Backend::legacy,
       recognizer(
           {{"results", {kHeardByTask, {{"after", "endAudio"}, {"ms", 50}, {"error", "gone"}}}}}),
       {"start", "await partial hello", "stop"},
       {"state preparing", "state listening", "partial hello", "state finalizing", "final hello"}},
      {"legacy: no answer within the bound",
       Backend::legacy,
       recognizer({{"results", {kHeardByTask}}}),
       {"start", "await partial hello", "stop"},
       {"state preparing", "state listening", "partial hello", "state finalizing", "final hello"},
       kShortBound},
      {"legacy: stop during the authorisation",
       Backend::legacy,
       recognizer({{"authorizationDelayMs", 300}, {"results", {kHeardByTask}}}),
       {"start", "await state preparing", "stop"},
       {"state preparing", "state finalizing", "final "}},
      {"legacy: an error in answer to the cancel is no failure",
       Backend::legacy,
       recognizer({{"cancelMs", 200},
                   {"results", {kHeardByTask, {{"after", "cancel"}, {"ms", 0}, {"error", "x"}}}}}),
       {"start", "await partial hello", "cancel"},
       {"state preparing", "state listening", "partial hello", "state cancelled"}},
      {"legacy: the recogniser fails while listening",
       Backend::legacy,
       recognizer(
           {{"results", {kHeardByTask, {{"after", "task"}, {"ms", 300}, {"error", "died"}}}}}),
       {"start"},
       {"state preparing", "state listening", "partial hello",
        "error engine_failed: recognition failed: died"}},
  };
  return table;
}

class SessionOrders : public testing::TestWithParam<Order> {};

// Each order on its own session; what a step awaits is there before the next step goes.
TEST_P(SessionOrders, EndOnceWithWhatTheHostExpects) {
  const Order& order = GetParam();
  SessionRun run(order.backend, order.scenario, order.settings);
  for (const auto& step : order.steps) {
    if (step == "start") {
      run.start();
    } else if (step == "stop") {
      run.stop();
    } else if (step == "cancel") {
      run.cancel();
    } else {
      const std::string line = step.substr(std::string("await ").size());
      ASSERT_TRUE(run.outlet().waitFor([&](const Json& event) { return describe(event) == line; }))
          << "no " << line << " in " << testing::PrintToString(run.outlet().lines());
    }
  }
  EXPECT_EQ(run.ending(), order.lines);
}

// "analyzer: stop while listening, ..." as AnalyzerStopWhileListening...
std::string nameOf(const testing::TestParamInfo<Order>& info) {
  std::string name;
  bool capital = true;
  for (const char c : std::string(info.param.what)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += capital ? char(std::toupper(static_cast<unsigned char>(c))) : c;
      capital = false;
    } else {
      capital = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, SessionOrders, testing::ValuesIn(orders()), nameOf);

// Before any start, on both back ends: a stop waits out its bound with nothing to wait for, a
// cancel ends at once, and a start that comes after the end reports nothing.
TEST(SessionWithoutStart, EndsAndThenIgnoresTheStart) {
  for (const Backend backend : {Backend::analyzer, Backend::legacy}) {
    SCOPED_TRACE(backend == Backend::analyzer ? "analyzer" : "legacy");
    for (const bool stopping : {true, false}) {
      SessionRun run(backend, recognizer({{"results", {kHeardByTask}}}), kShortBound);
      if (stopping) {
        run.stop();
      } else {
        run.cancel();
      }
      ASSERT_TRUE(run.outlet().waitForEnd());
      run.start();
      const Lines expected =
          stopping ? Lines{"state finalizing", "final "} : Lines{"state cancelled"};
      EXPECT_EQ(run.ending(), expected);
      // The start found the dictation over before it reached the recogniser or the microphone.
      EXPECT_EQ(callNames(run.journal(), {"analyzerStart", "recognitionTask", "installTap"}),
                std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace nelo::test
