#pragma once

#include <signal.h>

namespace nelo::client {

// Turns SIGINT, SIGTERM and SIGHUP into bytes on a pipe, so the main loop can poll for them and
// answer with a cancel instead of dying with the engine still recording; SIGUSR1, the desktop's
// way to say "stop and keep the text" (nelo-dictate --stop); and SIGWINCH, so it can redraw for
// the terminal's new size. One at a time per process; the previous handlers come back when it
// goes.
class Interrupts {
 public:
  Interrupts();
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;
  ~Interrupts();

  // Readable when a signal has arrived.
  int fd() const { return pipe_[0]; }
  // What arrived since the last call.
  struct Arrived {
    int interrupts = 0;          // SIGINT, SIGTERM and SIGHUP
    int firstInterrupt = 0;      // which of them came first, or 0
    bool stopRequested = false;  // SIGUSR1
    bool resized = false;        // SIGWINCH
  };
  Arrived take();

 private:
  int pipe_[2] = {-1, -1};
  struct sigaction previous_[5] = {};
};

}  // namespace nelo::client
