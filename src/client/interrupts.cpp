#include "client/interrupts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace nelo::client {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The write end of the active pipe; a signal handler may only touch such a plain value.
volatile sig_atomic_t signalPipe = -1;

void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!::write(signalPipe, &byte, 1);
  errno = saved;
}

}  // namespace

Interrupts::Interrupts() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signalPipe = pipe_[1];
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

Interrupts::~Interrupts() {
  if (pipe_[0] < 0) return;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  signalPipe = -1;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

int Interrupts::take() {
  int count = 0;
  char buffer[64];
  for (;;) {
    const ssize_t got = ::read(pipe_[0], buffer, sizeof buffer);
    if (got > 0) {
      count += int(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return count;
  }
}

}  // namespace nelo::client
