#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace nelo::test {

// Sends standard output into a pipe of one page (4 KiB) for the life of the object, as a host
// that reads at its own pace sees it; the writing end optionally non-blocking, as when a host
// shares its file description.
class SmallPipeOutput {
 public:
  explicit SmallPipeOutput(bool nonBlocking) : saved_(dup(STDOUT_FILENO)) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    reader_ = ends[0];
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    if (nonBlocking) fcntl(ends[1], F_SETFL, O_NONBLOCK);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
  }
  ~SmallPipeOutput() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    if (reader_ >= 0) close(reader_);
  }
  SmallPipeOutput(const SmallPipeOutput&) = delete;
  SmallPipeOutput& operator=(const SmallPipeOutput&) = delete;

  // Writes bytes of our own until the pipe takes no more, through a description of our own.
  std::string fill() {
    const int filler = open(("/proc/self/fd/" + std::to_string(STDOUT_FILENO)).c_str(),
                            O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    std::string written;
    while (write(filler, "x", 1) == 1) written += 'x';
    close(filler);
    return written;
  }

  // Whatever the pipe holds now.
  std::string readAvailable() {
    std::string text;
    char chunk[4096];
    pollfd in{reader_, POLLIN, 0};
    while (poll(&in, 1, 0) == 1 && (in.revents & POLLIN) != 0) {
      const ssize_t got = read(reader_, chunk, sizeof chunk);
      if (got <= 0) break;
      text.append(chunk, size_t(got));
    }
    return text;
  }

  // Reads `chunk` bytes every `pause` until `bytes` bytes have come or nothing has come for a
  // while: a slow host.
  std::string readSlowly(size_t bytes, size_t chunk, std::chrono::milliseconds pause) {
    std::string text;
    std::string buffer(chunk, '\0');
    pollfd in{reader_, POLLIN, 0};
    while (text.size() < bytes && poll(&in, 1, 10000) == 1) {
      const ssize_t got = read(reader_, buffer.data(), chunk);
      if (got <= 0) break;
      text.append(buffer.data(), size_t(got));
      std::this_thread::sleep_for(pause);
    }
    return text;
  }

 private:
  int saved_;
  int reader_ = -1;
};

}  // namespace nelo::test
