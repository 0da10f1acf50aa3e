/*
 * Follows an event from its JSON form to the bytes on standard output. serializeEvent gives one
 * line without its line feed, or nothing if a number has no JSON form, and is tested directly.
 * emit adds the line feed and writes, so its tests put a pipe in place of standard output first
 * and read it afterwards. The calls that end the process run in a child, which leaves its output
 * in a file for the parent.
 */
#include "protocol/event_channel.h"

#include <unistd.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "captured_output.h"

namespace nelo {
namespace {

// Compared byte for byte: keys stay in the order given, slashes are escaped, and letters outside
// ASCII are left as UTF-8.
TEST(SerializeEvent, WritesCompactJsonWithEscapesTheHostCanReadBack) {
  struct Case {
    Event event;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{{"type", "ready"}}, R"({"type":"ready"})"},
      {stateEvent("listening"), R"({"type":"state","state":"listening"})"},
      {{{"type", "partial"}, {"text", "say \"hi\"\\\nnow"}},
       R"({"type":"partial","text":"say \"hi\"\\\nnow"})"},
      {{{"type", "partial"}, {"text", "a/b </script>"}},
       R"({"type":"partial","text":"a\/b <\/script>"})"},
      {{{"type", "partial"}, {"text", "Grüße, 東京 🎤"}},
       R"({"type":"partial","text":"Grüße, 東京 🎤"})"},
      {{{"type", "partial"}, {"text", std::string("tab\there\x01")}},
       R"({"type":"partial","text":"tab\there\u0001"})"},
      {{{"type", "state"}, {"state", "downloading"}, {"progress", 0}},
       R"({"type":"state","state":"downloading","progress":0})"},
  };
  for (const auto& c : cases) {
    const auto line = serializeEvent(c.event);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, c.line);
    // A line feed ends an event for the host, so one inside a text has to be escaped or it would
    // cut the event in two.
    EXPECT_EQ(line->find('\n'), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(*line), nlohmann::json::parse(c.event.dump()));
  }
}

TEST(SerializeEvent, FractionsReadBackAsTheSameValue) {
  // 1.0 is here because it must keep its fraction: written as 1 it would read back as an integer.
  for (const double value : {0.1, 1.0 / 3, 0.5, 1.0, 1e-9}) {
    const auto line = serializeEvent({{"type", "level"}, {"value", value}});
    ASSERT_TRUE(line);
    EXPECT_EQ(nlohmann::json::parse(*line)["value"].get<double>(), value);
    EXPECT_TRUE(nlohmann::json::parse(*line)["value"].is_number_float()) << *line;
  }
}

// 0xFF is no UTF-8 at all, and 0xC3 opens a two-byte character that the space does not complete.
// Each becomes one U+FFFD, and the space survives.
TEST(SerializeEvent, ReplacesBadUtf8InsteadOfLosingTheTranscript) {
  const auto line = serializeEvent({{"type", "partial"}, {"text", "ok \xFF\xC3 done"}});
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "{\"type\":\"partial\",\"text\":\"ok \xEF\xBF\xBD\xEF\xBF\xBD done\"}");
}

TEST(SerializeEvent, DropsNumbersJsonCannotHold) {
  for (const double value :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(serializeEvent({{"type", "level"}, {"value", value}}));
    // A bad number deep inside a list drops the whole event as well.
    EXPECT_FALSE(serializeEvent({{"type", "x"}, {"list", {1.0, value}}}));
  }
}

TEST(Emit, ConcurrentEventsComeOutAsWholeLines) {
  // Nothing is read until the threads are done, so the pipe has to hold it all: 800 lines, about
  // 160 KB. That is more than a Linux pipe's usual 64 KiB, and the writers would block without the
  // larger size CapturedOutput asks for.
  test::CapturedOutput out(STDOUT_FILENO);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread has its own letter and length, so mixed lines show as broken JSON or as a
        // text of two letters.
        emit({{"type", "partial"}, {"text", std::string(size_t(100 + t * 50), char('a' + t))}});
      }
    });
  }
  // Must come before take(), which stops as soon as the pipe is empty and would miss later lines.
  for (auto& thread : threads) thread.join();
  const std::string text = out.take();
  size_t lines = 0;
  size_t begin = 0;
  for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const auto event = nlohmann::json::parse(text.substr(begin, end - begin));
    const std::string body = event["text"];
    EXPECT_EQ(body, std::string(body.size(), body.front()));
    ++lines;
  }
  EXPECT_EQ(begin, text.size()) << "a line without its line feed";
  EXPECT_EQ(lines, 800u);
}

// The second event shows that the first left nothing behind, not even an empty line.
TEST(Emit, WritesNothingForAnEventItCannotSerialise) {
  test::CapturedOutput out(STDOUT_FILENO);
  emit({{"type", "level"}, {"value", std::numeric_limits<double>::quiet_NaN()}});
  emit({{"type", "ready"}});
  EXPECT_EQ(out.take(), "{\"type\":\"ready\"}\n");
}

TEST(FailDeathTest, ExitsWithStatusOneEvenWhenNothingCouldBeWritten) {
  // Shared by the first two children. redirect() empties the file, so each starts afresh.
  test::ChildOutput written;
  EXPECT_EXIT(
      {
        written.redirect();
        emitAndExit({{"type", "level"}, {"value", std::nan("")}}, 1);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(written.text(), "") << "an event that cannot be serialised is dropped whole";

  EXPECT_EXIT(
      {
        written.redirect();
        fail("engine_failed", "could not start: no input device");
      },
      testing::ExitedWithCode(1), "");
  const std::string line = written.text();
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(nlohmann::json::parse(line)["code"], "engine_failed");

  // With standard output closed the write fails, and the exit status is all that still tells the
  // host.
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        fail("engine_failed", "could not start: no input device");
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace nelo
