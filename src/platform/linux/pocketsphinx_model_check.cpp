#include "platform/linux/pocketsphinx_model_check.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/linux/pocketsphinx_decoder.h"

namespace nelo {

namespace {

constexpr int kLoaded = 0;
constexpr int kRejected = 3;
// Far beyond a real load (about a second), short enough that a hung child cannot hold a
// dictation for long.
constexpr auto kCheckTimeout = std::chrono::seconds(20);

// Runs in the child. Only this thread exists there, so nothing may wait for another thread:
// leaving through exit() from inside PocketSphinx would run the parent's atexit handlers and
// static destructors, so the first handler to run (the last one registered) leaves at once.
[[noreturn]] void checkInChild(const InstalledModel& model) {
  if (const int devNull = ::open("/dev/null", O_RDWR); devNull >= 0) {
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
  }
  std::atexit([] { std::_Exit(kRejected); });

  auto decoder = PocketSphinxDecoder::load(model, DecoderSettings{});
  if (!decoder.ok()) std::_Exit(kRejected);
  const std::vector<int16_t> silence(1600);
  auto& loaded = *decoder.value();
  if (loaded.startUtterance() || loaded.process(silence) || loaded.endUtterance()) {
    std::_Exit(kRejected);
  }
  std::_Exit(kLoaded);
}

PlatformError rejected(const InstalledModel& model) {
  return PlatformError{"the speech model in " + model.directory.string() +
                       " is damaged or incomplete; reinstall it or remove that directory"};
}

}  // namespace

MaybeError checkModelLoads(const InstalledModel& model) {
  silencePocketSphinxLogging();
  const pid_t child = ::fork();
  if (child < 0) return PlatformError{"could not check the speech model: out of processes"};
  if (child == 0) checkInChild(model);

  const auto deadline = std::chrono::steady_clock::now() + kCheckTimeout;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return rejected(model);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return rejected(model);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kLoaded) return std::nullopt;
  return rejected(model);
}

}  // namespace nelo
