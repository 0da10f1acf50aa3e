// Microphone permission as the audio server grants or refuses it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/linux/pulse/pulse_audio.h"
#include "pulse_fixture.h"

namespace nelo::test {
namespace {

// What a client reports: its authorisation status, and what requestAccess answered.
struct PermissionAnswer {
  int status = -1;
  bool granted = false;
  int answers = 0;
};

PermissionAnswer askPermission() {
  auto permission = makePulseMicrophonePermission();
  PermissionAnswer answer;
  answer.status = permission->authorizationStatus();
  // Shared with the handler, so that an answer coming late finds them still there.
  struct Answers {
    std::atomic<int> count{0};
    std::atomic<bool> granted{false};
  };
  const auto answers = std::make_shared<Answers>();
  permission->requestAccess([answers](bool value) {
    answers->granted = value;
    ++answers->count;
  });
  if (!eventually([&] { return answers->count > 0; })) ADD_FAILURE() << "no answer";
  // Counted once the permission is gone, with whatever it had still to deliver: an answer
  // given twice shows, however soon after the first it comes.
  permission.reset();
  answer.granted = answers->granted;
  answer.answers = answers->count;
  return answer;
}

// The refusal needs a client of another user in a process of its own: libpulse will not work in
// a child forked from a process that used it. So the test binary runs itself again as "nobody";
// in that run this answers on standard output and ends the process before any test starts.
constexpr const char* kAskAsStranger = "NELO_TEST_ASK_PERMISSION_AS_STRANGER";
[[maybe_unused]] const bool strangerRun = [] {
  if (std::getenv(kAskAsStranger) == nullptr) return false;
  const PermissionAnswer answer = askPermission();
  std::printf("%d %d %d\n", answer.status, answer.granted ? 1 : 0, answer.answers);
  std::fflush(stdout);
  std::_Exit(0);
}();

// Asks as the unprivileged user "nobody", with a home that holds no cookie; returns the answer
// and whatever that process wrote to standard error.
std::pair<PermissionAnswer, std::string> askAsAnotherUser(const std::string& server) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  char pattern[] = "/tmp/nelo-stranger.XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  const auto errors = dir / "stderr";
  // Without PULSE_LOG_SYSLOG from this process: the stranger must keep libpulse quiet itself.
  const auto result = runCommand(
      "setpriv --reuid=nobody --regid=nogroup --clear-groups env -u PULSE_LOG_SYSLOG -u "
      "XDG_CONFIG_HOME -u XDG_RUNTIME_DIR HOME=/nonexistent PULSE_SERVER=" +
      server + " " + kAskAsStranger + "=1 " + self.string() + " 2>" + errors.string());
  EXPECT_EQ(result.status, 0);
  PermissionAnswer answer;
  int granted = 0;
  if (std::sscanf(result.output.c_str(), "%d %d %d", &answer.status, &granted, &answer.answers) !=
      3) {
    ADD_FAILURE() << "the stranger answered '" << result.output << "'";
  }
  answer.granted = granted != 0;
  std::ifstream in(errors);
  const std::string errorText{std::istreambuf_iterator<char>(in), {}};
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return {answer, errorText};
}

class PulsePermissionTest : public PulseServerTest {};

TEST_F(PulsePermissionTest, AServerThatAnswersAuthorises) {
  StderrCapture stderrText;
  const PermissionAnswer answer = askPermission();
  EXPECT_EQ(answer.status, kMicrophoneAuthorized);
  EXPECT_TRUE(answer.granted);
  EXPECT_EQ(answer.answers, 1);
  EXPECT_EQ(stderrText.text(), "");
}

// "mic_denied" for real: a daemon without anonymous access refuses a client of another user
// that has no cookie, and lets in a client of its own user.
TEST(PulseAudioOnlyRefusingServerTest, RefusesAnotherUserAndAdmitsItsOwn) {
  PrivatePulseServer daemon(/*anonymous=*/false);
  ASSERT_TRUE(daemon.answers());

  const auto [stranger, strangerStderr] = askAsAnotherUser(daemon.server());
  EXPECT_EQ(stranger.status, kMicrophoneDenied);
  EXPECT_FALSE(stranger.granted);
  EXPECT_EQ(stranger.answers, 1);
  // libpulse complains about the missing cookie; none of it may reach standard error.
  EXPECT_EQ(strangerStderr, "");

  PermissionAnswer own;
  {
    ScopedPulseServer scoped(daemon.server());
    own = askPermission();
  }
  EXPECT_EQ(own.status, kMicrophoneAuthorized);
  EXPECT_TRUE(own.granted);
}

}  // namespace
}  // namespace nelo::test
