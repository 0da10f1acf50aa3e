// Standard output as a host may give it: a small pipe that nobody reads for a while, made
// non-blocking by the host. Lines are never cut, events that matter wait for the host, and the
// input level never does.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "protocol/event_channel.h"
#include "protocol/event_writer.h"
#include "protocol/output_lock.h"
#include "small_pipe_output.h"

namespace nelo {
namespace {

using namespace std::chrono_literals;
using test::SmallPipeOutput;

// Far beyond any write here: only a hang reaches it.
constexpr auto kHangBound = 20s;

Event partial(int index) {
  return {{"type", "partial"}, {"text", std::string(300, char('a' + index % 26))}};
}

// The bytes of partial(i) as a line.
size_t lineSize() {
  return serializeEvent(partial(0))->size() + 1;
}

// The lines of `text`, each checked to be a partial of partial(index) in order.
void expectPartialsInOrder(const std::string& text, int count) {
  int index = 0;
  size_t begin = 0;
  for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const auto line = text.substr(begin, end - begin);
    const auto event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(event.is_discarded()) << "line " << index << ": " << line;
    EXPECT_EQ(event["text"].get<std::string>(), partial(index)["text"].get<std::string>())
        << "line " << index;
    ++index;
  }
  EXPECT_EQ(begin, text.size()) << "a cut line at the end";
  EXPECT_EQ(index, count);
}

TEST(EmitToASlowHost, WaitsForRoomAndWritesEveryLineWhole) {
  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    SmallPipeOutput out(nonBlocking);
    constexpr int kEvents = 100;  // 30 KB through a 4 KiB pipe
    std::thread producer([] {
      for (int i = 0; i < kEvents; ++i) emit(partial(i));
    });
    const std::string text = out.readSlowly(kEvents * lineSize(), 1000, 2ms);
    producer.join();
    expectPartialsInOrder(text + out.readAvailable(), kEvents);
  }
}

TEST(EmitWithoutWaiting, SkipsTheEventWhenItCannotBeWrittenAtOnce) {
  const Event level{{"type", "level"}, {"value", 0.5}};
  const std::string line = "{\"type\":\"level\",\"value\":0.5}\n";
  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    SmallPipeOutput out(nonBlocking);
    EXPECT_TRUE(emitWithoutWaiting(level));
    EXPECT_EQ(out.readAvailable(), line);

    const std::string filler = out.fill();
    auto full = std::async(std::launch::async, [&] { return emitWithoutWaiting(level); });
    if (full.wait_for(kHangBound) != std::future_status::ready) {
      ADD_FAILURE() << "waited for the host";
      out.readAvailable();  // lets the write go, so the test can end
    }
    EXPECT_FALSE(full.get());
    EXPECT_EQ(out.readAvailable(), filler) << "a skipped event left bytes behind";

    MutexLock busy(outputLock);  // another line being written
    auto held = std::async(std::launch::async, [&] { return emitWithoutWaiting(level); });
    const bool answered = held.wait_for(kHangBound) == std::future_status::ready;
    busy.unlock();
    EXPECT_TRUE(answered) << "waited for the lock";
    EXPECT_FALSE(held.get());
    EXPECT_EQ(out.readAvailable(), "");

    EXPECT_TRUE(emitWithoutWaiting(level));
    EXPECT_EQ(out.readAvailable(), line);
  }
}

TEST(EventWriter, PostsWithoutWaitingForTheHostAndWritesInOrder) {
  SmallPipeOutput out(true);
  constexpr int kEvents = 100;
  EventWriter writer;
  auto posting = std::async(std::launch::async, [&] {
    for (int i = 0; i < kEvents; ++i) writer.post(partial(i));
  });
  // Nothing is read while it posts: 30 KB could never fit the pipe.
  ASSERT_EQ(posting.wait_for(kHangBound), std::future_status::ready) << "posting waited";
  posting.get();
  auto flushed = std::async(std::launch::async, [&] { writer.flush(); });
  EXPECT_EQ(flushed.wait_for(100ms), std::future_status::timeout)
      << "flush() returned while the host still had lines to read";
  const std::string text = out.readSlowly(kEvents * lineSize(), 4096, 1ms);
  ASSERT_EQ(flushed.wait_for(kHangBound), std::future_status::ready);
  expectPartialsInOrder(text + out.readAvailable(), kEvents);
}

}  // namespace
}  // namespace nelo
