// Without an answering server: nothing listed, no input, no refusal, and nothing hangs.
#include <gtest/gtest.h>
#include <pulse/def.h>
#include <pulse/error.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "audio/input_devices.h"
#include "platform/linux/pulse/pulse_audio.h"
#include "pulse_fixture.h"

namespace nelo::test {
namespace {

// A unix socket that takes connections into its backlog and never says a word: a server that
// is wedged before it has even let us in.
class SilentSocket {
 public:
  SilentSocket() {
    char pattern[] = "/tmp/nelo-silent.XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/native";
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections up to the backlog without any accept, so a client connects
    // at once and then waits for a reply that never comes.
    EXPECT_EQ(listen(fd_, 64), 0);
  }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;
  ~SilentSocket() {
    close(fd_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string server() const { return "unix:" + path_; }

 private:
  std::string dir_;
  std::string path_;
  int fd_ = -1;
};

struct Unreachable {
  const char* name;
  // A function rather than a string, because the parameters are built when the tests are
  // registered; the server is made only once its case runs.
  std::function<std::string()> server;  // makes the server and returns PULSE_SERVER's value
  int startStatus;                      // the code of start()'s error
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Unreachable& row, std::ostream* out) {
  *out << row.name;
}

// Not derived from PulseServerTest, so these cases run without the shared server.
class PulseUnreachableServerTest : public testing::TestWithParam<Unreachable> {};

TEST_P(PulseUnreachableServerTest, ListsNothingGrantsAccessAndFailsOnlyAtStart) {
  const std::string server = GetParam().server();
  StderrCapture stderrText;
  failOnHang([&] {
    // Declared before the clients and so destroyed after them: PULSE_SERVER changes back only when
    // they are gone.
    ScopedPulseServer scoped(server);
    auto hardware = makePulseAudioHardware();
    EXPECT_TRUE(inputDevices(*hardware).empty());
    EXPECT_EQ(defaultInputDeviceID(*hardware), std::nullopt);

    // An unreachable server refuses nobody: capture fails later, at start.
    auto permission = makePulseMicrophonePermission();
    EXPECT_EQ(permission->authorizationStatus(), kMicrophoneNotDetermined);
    std::atomic<int> answers{0};
    std::atomic<bool> granted{false};
    permission->requestAccess([&](bool answer) {
      // Stored before the count goes up, so whoever sees an answer counted also sees its value.
      granted = answer;
      ++answers;
    });
    EXPECT_TRUE(eventually([&] { return answers > 0; }));
    EXPECT_TRUE(granted);

    auto engine = makePulseAudioEngine();
    EXPECT_EQ(engine->inputNode().outputFormat(0).sampleRate, 0.0);
    engine->prepare();
    const MaybeError error = engine->start();
    // Leaves only the lambda, not the test, and keeps the lines below from reading an error that
    // is not there.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, GetParam().startStatus);
    EXPECT_EQ(error->localizedDescription, pa_strerror(GetParam().startStatus));
    // Stopping an engine whose start failed has to return as well, within the same time bound.
    engine->stop();
    // Checked last, so that a second callback arriving during the engine calls would be noticed.
    EXPECT_EQ(answers, 1);
  });
  EXPECT_EQ(stderrText.text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, PulseUnreachableServerTest,
    testing::Values(Unreachable{"NoSocket",
                                [] { return std::string("unix:/tmp/nelo-no-such-dir/native"); },
                                PA_ERR_CONNECTIONREFUSED},
                    Unreachable{"WedgedServer",
                                [] {
                                  // Static, so the socket goes on listening after the lambda
                                  // returns; a local one would be closed and its directory removed
                                  // before any client connected.
                                  static SilentSocket silent;
                                  return silent.server();
                                },
                                PA_ERR_TIMEOUT}),
    [](const testing::TestParamInfo<Unreachable>& row) { return row.param.name; });

TEST(PulseAudioOnlyWedgedServerTest, AServerThatStopsAnsweringTimesOutAndIsFoundAgain) {
  PrivatePulseServer daemon;
  ASSERT_TRUE(daemon.answers());
  // The daemon starts with -n and loads nothing but its protocol module, so this is the one source
  // the counts below expect.
  daemon.pactl("load-module module-null-source source_name=MIC");
  StderrCapture stderrText;
  failOnHang([&] {
    ScopedPulseServer scoped(daemon.server());
    auto hardware = makePulseAudioHardware();
    auto engine = makePulseAudioEngine();
    ASSERT_EQ(inputDevices(*hardware).size(), 1u);
    // Runs while the daemon still answers, so the start below meets a server that went silent
    // after preparation, unlike the cases above, where none ever answered.
    engine->prepare();

    daemon.freeze();
    // The list has to come back empty, not repeat the source found a moment ago.
    EXPECT_TRUE(inputDevices(*hardware).empty());
    const MaybeError error = engine->start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, PA_ERR_TIMEOUT);

    daemon.thaw();
    // The same hardware and engine objects are used again: they must recover by themselves once
    // the server goes on. An empty error from start means success.
    EXPECT_EQ(inputDevices(*hardware).size(), 1u);
    EXPECT_FALSE(engine->start());
    engine->stop();
  });
  EXPECT_EQ(stderrText.text(), "");
}

}  // namespace
}  // namespace nelo::test
