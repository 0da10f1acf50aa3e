/*
 * Carries signals from their handler to the main loop through a pipe. The constructor opens the
 * pipe before installing the handler, which writes each signal's number as one byte; take() drains
 * the bytes and sorts them into one summary.
 */
#include "client/interrupts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace nelo::client {

namespace {

// As many as previous_ holds.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGWINCH};

// The write end of the active pipe; a signal handler may only touch such a plain value.
volatile sig_atomic_t signalPipe = -1;

void onSignal(int signal) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  (void)!::write(signalPipe, &byte, 1);
  errno = saved;
}

}  // namespace

Interrupts::Interrupts() {
  // Non-blocking at both ends: a full pipe cannot hang the handler, and an empty one ends the loop
  // in take().
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signalPipe = pipe_[1];
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

Interrupts::~Interrupts() {
  if (pipe_[0] < 0) return;
  // Handlers go back before the pipe closes, or a late signal would write to a closed descriptor.
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  signalPipe = -1;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

Interrupts::Arrived Interrupts::take() {
  Arrived arrived;
  char buffer[64];
  for (;;) {
    const ssize_t got = ::read(pipe_[0], buffer, sizeof buffer);
    if (got > 0) {
      for (ssize_t i = 0; i < got; ++i) {
        const int signal = buffer[i];
        if (signal == SIGWINCH) {
          arrived.resized = true;
        } else if (signal == SIGUSR1) {
          arrived.stopRequested = true;
        } else {
          // SIGTERM then SIGINT gives interrupts 2 and firstInterrupt SIGTERM.
          if (arrived.interrupts++ == 0) arrived.firstInterrupt = signal;
        }
      }
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return arrived;
  }
}

}  // namespace nelo::client
