// The engine's outlet as the host reads it: the dictation's last line comes after every line
// reported before it, even one still queued for a host that reads slowly, and nothing follows
// it, even a line another thread was about to write. The windows between those steps are far
// too short to hit by chance, so the test hooks hold the event writer's thread, and the process
// on its way out, while the test watches.
#include "app/protocol_outlet.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/test_hooks.h"
#include "captured_output.h"
#include "protocol/event_channel.h"

namespace nelo {
namespace {

using namespace std::chrono_literals;

// The lines of a child's output, each as the host would describe it.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const auto event = nlohmann::json::parse(text.substr(begin, end - begin));
    std::string line = event.value("type", "");
    if (event.contains("state")) line += " " + event.value("state", "");
    if (event.contains("text")) line += " " + event.value("text", "");
    if (event.contains("code")) line += " " + event.value("code", "");
    lines.push_back(line);
  }
  EXPECT_EQ(begin, text.size()) << "a cut line at the end";
  return lines;
}

// The writer's thread takes its time over every line, as it does for a host that reads late.
void slowWriter() {
  setTestHooks([](TestHook hook) {
    if (hook == TestHook::eventWriterWrites) std::this_thread::sleep_for(100ms);
  });
}

TEST(ProtocolOutletDeathTest, TheLastLineComesAfterEveryLineQueuedBeforeIt) {
  struct Case {
    const char* what;
    int status;
    void (*end)(ProtocolOutlet& outlet);
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"final",
       0,
       [](ProtocolOutlet& outlet) { outlet.final("one two"); },
       {"partial one", "state finalizing", "partial one two", "final one two"}},
      {"failed",
       1,
       [](ProtocolOutlet& outlet) { outlet.failed("engine_failed", "gone"); },
       {"partial one", "state finalizing", "partial one two", "error engine_failed"}},
  };
  for (const auto& c : cases) {
    test::ChildOutput written;
    EXPECT_EXIT(
        {
          written.redirect();
          slowWriter();
          ProtocolOutlet outlet;
          outlet.partial("one");
          outlet.state(DictationState::finalizing);
          outlet.partial("one two");
          c.end(outlet);
        },
        testing::ExitedWithCode(c.status), "")
        << c.what;
    EXPECT_EQ(linesOf(written.text()), c.lines) << c.what;
  }
}

TEST(ProtocolOutletDeathTest, NothingFollowsTheLastLine) {
  test::ChildOutput written;
  EXPECT_EXIT(
      {
        written.redirect();
        // The process lingers on its way out, while another thread keeps writing lines.
        setTestHooks([](TestHook hook) {
          if (hook == TestHook::processExits) std::this_thread::sleep_for(200ms);
        });
        std::thread([] {
          for (;;) {
            emit({{"type", "partial"}, {"text", "late"}});
            std::this_thread::sleep_for(1ms);
          }
        }).detach();
        std::this_thread::sleep_for(20ms);
        ProtocolOutlet outlet;
        outlet.final("done");
      },
      testing::ExitedWithCode(0), "");
  const auto lines = linesOf(written.text());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "final done") << lines.size() << " lines";
}

}  // namespace
}  // namespace nelo
