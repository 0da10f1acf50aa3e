#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/once.h"
#include "base/wait_for.h"

namespace nelo {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(Once, RunsTheActionOnceAcrossRacingThreads) {
  Once once;
  std::atomic<int> runs{0};
  std::atomic<int> returnedBeforeActionFinished{0};
  std::atomic<bool> actionFinished{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      once.run([&] {
        ++runs;
        std::this_thread::sleep_for(20ms);
        actionFinished = true;
      });
      // Every caller returns only after the one action has finished.
      if (!actionFinished) ++returnedBeforeActionFinished;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(returnedBeforeActionFinished, 0);
}

// waitFor's callback and timeout both go through one Once: whichever comes later, and any call
// after that, finds the action done and runs nothing.
TEST(Once, LaterCallsDoNothing) {
  Once once;
  std::vector<std::string> ran;
  once.run([&] { ran.push_back("first"); });
  once.run([&] { ran.push_back("second"); });
  std::thread([&] { once.run([&] { ran.push_back("from another thread"); }); }).join();
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
}

TEST(WaitFor, ReturnsAtOnceWhenTheCallbackCameBeforeReturning) {
  const auto begin = Clock::now();
  waitFor(30.0, [](Completion done) { done(); });
  EXPECT_LT(Clock::now() - begin, 5s);  // bounds a hang, not a speed
}

TEST(WaitFor, ReturnsWhenACallbackFromAnotherThreadArrives) {
  std::thread later;
  const auto begin = Clock::now();
  waitFor(30.0, [&](Completion done) {
    later = std::thread([done] {
      std::this_thread::sleep_for(50ms);
      done();
      done();  // a second call finds the Once done (LaterCallsDoNothing)
    });
  });
  EXPECT_LT(Clock::now() - begin, 5s);
  later.join();
}

TEST(WaitFor, TimesOutWhenTheCallbackNeverComesAndIgnoresItAfterwards) {
  Completion kept;
  const auto begin = Clock::now();
  waitFor(0.2, [&](Completion done) { kept = done; });
  EXPECT_GE(Clock::now() - begin, 200ms);
  kept();  // after the timeout: no effect, no crash
}

TEST(WaitFor, DurationsOfZeroOrLessOrNotANumberDoNotWait) {
  for (const double seconds : {0.0, -1.0, std::nan("")}) {
    const auto begin = Clock::now();
    waitFor(seconds, [](Completion) {});
    EXPECT_LT(Clock::now() - begin, 5s);
  }
}

}  // namespace
}  // namespace nelo
