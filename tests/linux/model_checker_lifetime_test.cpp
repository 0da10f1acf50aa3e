// The model checker never outlives the engine, however the engine ends. The check here hangs
// (its noise dictionary is a pipe nobody writes to, and PocketSphinx waits to read it), so only
// the engine's end can end it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "model_fixtures.h"
#include "pulse_fixture.h"
#include "support/host_process.h"

namespace nelo::test {
namespace {

enum class Ending { killed, terminated, cancelled, inputClosed };

struct EndingCase {
  Ending ending;
  const char* name;
};

void PrintTo(const EndingCase& ending, std::ostream* out) {
  *out << ending.name;
}

// What /proc says of a process: its state letter and its parent; none once it is gone.
struct ProcessState {
  char state = '?';
  pid_t parent = 0;
  std::string name;
};

std::optional<ProcessState> processState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcessState result;
  result.name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  rest >> result.state >> result.parent;
  return result;
}

// The checker the engine has started, or 0.
pid_t checkerOf(pid_t engine) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto state = processState(pid_t(std::stoi(name)));
    // The kernel keeps the first 15 bytes of a program's name.
    if (state && state->parent == engine && state->name == "nelo-speech-mod") {
      return pid_t(std::stoi(name));
    }
  }
  return 0;
}

// Blocked opening the pipe, long past the start, where it could still see that its parent had
// gone without any signal.
bool isHanging(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string waitingIn;
  in >> waitingIn;
  return waitingIn == "wait_for_partner";
}

bool isGone(pid_t pid) {
  const auto state = processState(pid);
  return !state || state->state == 'Z' || state->state == 'X';
}

class ModelCheckerLifetime : public PulseServerTest,
                             public testing::WithParamInterface<EndingCase> {};

TEST_P(ModelCheckerLifetime, AHungCheckDiesWithTheEngine) {
  TempDir data;
  const fs::path model = data.path() / "data" / "nelo-speech" / "models" / "en-US";
  linkDebianModel(model);
  fs::remove(model / "acoustic" / "noisedict");
  ASSERT_EQ(mkfifo((model / "acoustic" / "noisedict").c_str(), 0600), 0);

  HostProcess engine(NELO_SPEECH_EXECUTABLE,
                     {.args = {"--locale", "en-US"},
                      .env = {{"PULSE_SERVER", server()},
                              {"XDG_DATA_HOME", (data.path() / "data").string()},
                              {"XDG_CACHE_HOME", (data.path() / "cache").string()}}});
  ASSERT_TRUE(engine.readUntil(isEvent("ready")));
  engine.writeLine(R"({"cmd":"start"})");
  pid_t checker = 0;
  ASSERT_TRUE(eventually([&] { return (checker = checkerOf(engine.pid())) != 0; }))
      << "the engine started no checker";
  ASSERT_TRUE(eventually([&] { return isHanging(checker); })) << "the check does not hang";

  int expectedStatus = 0;
  switch (GetParam().ending) {
    case Ending::killed:
      kill(engine.pid(), SIGKILL);
      expectedStatus = 128 + SIGKILL;
      break;
    case Ending::terminated:
      kill(engine.pid(), SIGTERM);
      expectedStatus = 128 + SIGTERM;
      break;
    case Ending::cancelled:
      engine.writeLine(R"({"cmd":"cancel"})");
      break;
    case Ending::inputClosed:
      engine.closeInput();
      break;
  }
  EXPECT_EQ(engine.waitForExit(), expectedStatus);
  EXPECT_TRUE(eventually([&] { return isGone(checker); }))
      << "the checker outlived the engine; its parent is now "
      << processState(checker).value_or(ProcessState{}).parent;
  if (!isGone(checker)) kill(checker, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Endings, ModelCheckerLifetime,
                         testing::Values(EndingCase{Ending::killed, "Killed"},
                                         EndingCase{Ending::terminated, "Terminated"},
                                         EndingCase{Ending::cancelled, "Cancelled"},
                                         EndingCase{Ending::inputClosed, "InputClosed"}),
                         [](const testing::TestParamInfo<EndingCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

}  // namespace
}  // namespace nelo::test
