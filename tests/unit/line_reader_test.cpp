#include "app/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace nelo {
namespace {

// Feeds the bytes through a pipe (from a thread of its own, so that input larger than the pipe
// works) and reads every line back.
std::vector<std::string> readLines(const std::string& input, size_t longestLine = kLongestLine) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      const ssize_t written = write(ends[1], input.data() + done, input.size() - done);
      if (written <= 0) break;
      done += size_t(written);
    }
    close(ends[1]);
  });
  LineReader reader(ends[0], longestLine);
  std::vector<std::string> lines;
  while (auto line = reader.readLine()) lines.push_back(*line);
  writer.join();
  close(ends[0]);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, SplitsLinesAsAHostWritesThem) {
  struct Case {
    std::string input;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a\n", {"a"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r", {"a\r"}},
      {"a\r\r\n", {"a\r"}},
      {"last without terminator", {"last without terminator"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"bad \xFF byte\n", {"bad \xEF\xBF\xBD byte"}},
      {"cut \xE2\x82\n", {"cut \xEF\xBF\xBD"}},
      {"ok \xE2\x82\xAC\n", {"ok \xE2\x82\xAC"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readLines(c.input), c.lines) << testing::PrintToString(c.input);
}

TEST(LineReader, HandlesLinesOfSeveralMegabytes) {
  const std::string huge(8 * 1024 * 1024, 'x');
  const auto lines = readLines(huge + "\n{\"cmd\":\"stop\"}\n" + huge);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), huge.size());
  EXPECT_EQ(lines[1], "{\"cmd\":\"stop\"}");
  EXPECT_EQ(lines[2].size(), huge.size());
}

// A line longer than the bound is skipped whole, whether it arrives in one read or in many, and
// the lines around it come out as they were.
TEST(LineReader, SkipsLinesLongerThanTheBound) {
  struct Case {
    std::string input;
    size_t longestLine;
    Lines lines;
  };
  const std::string big(300 * 1024, 'x');  // several reads
  const std::vector<Case> cases = {
      {"1234\n12345\nok\n", 4, {"1234", "ok"}},
      {"123\r\n1234\r\nok\n", 4, {"123", "ok"}},  // the bound counts the carriage return
      {"12345", 4, {}},
      {"a\n12345", 4, {"a"}},
      {"12345\n\n", 4, {""}},
      {big + "\nok\n" + big + "\n" + big + "x\nlast", big.size(), {big, "ok", big, "last"}},
      {big + "x\n{\"cmd\":\"stop\"}\n", big.size(), {"{\"cmd\":\"stop\"}"}},
      {big + big + "\na\n" + big + big, 1000, {"a"}},
  };
  for (const auto& c : cases) {
    const Lines lines = readLines(c.input, c.longestLine);
    EXPECT_EQ(lines.size(), c.lines.size()) << c.input.substr(0, 20);
    EXPECT_TRUE(lines == c.lines) << c.input.substr(0, 20);
  }
}

TEST(LineReader, HandsOutManyShortLinesInOrder) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += std::to_string(i) + "\n";
  const auto lines = readLines(input);
  ASSERT_EQ(lines.size(), 100000u);
  EXPECT_EQ(lines.front(), "0");
  EXPECT_EQ(lines[65536], "65536");
  EXPECT_EQ(lines.back(), "99999");
}

// A parent may hand over a pipe it made non-blocking: a read that finds no bytes yet waits for
// them, and only the writer's close ends the input.
TEST(LineReader, WaitsOnANonBlockingPipeUntilItIsClosed) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
  std::thread writer([&] {
    for (const std::string piece : {"{\"cmd\":", "\"start\"}\n", "{\"cmd\":\"stop\"}"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(write(ends[1], piece.data(), piece.size()), ssize_t(piece.size()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    close(ends[1]);
  });
  LineReader reader(ends[0]);
  Lines lines;
  while (auto line = reader.readLine()) lines.push_back(*line);
  writer.join();
  close(ends[0]);
  EXPECT_EQ(lines, (Lines{"{\"cmd\":\"start\"}", "{\"cmd\":\"stop\"}"}));
}

}  // namespace
}  // namespace nelo
