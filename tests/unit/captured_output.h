#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace nelo::test {

// Sends what the code under test writes to a file descriptor (standard output or error) into a
// pipe for the life of the object, and hands it back with take().
class CapturedOutput {
 public:
  explicit CapturedOutput(int fd) : fd_(fd), saved_(dup(fd)) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    reader_ = ends[0];
    fcntl(reader_, F_SETFL, O_NONBLOCK);
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    dup2(ends[1], fd_);
    close(ends[1]);
  }
  ~CapturedOutput() {
    dup2(saved_, fd_);
    close(saved_);
    if (reader_ >= 0) close(reader_);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Everything written so far.
  std::string take() {
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(reader_, chunk, sizeof chunk)) > 0) text.append(chunk, size_t(got));
    return text;
  }

 private:
  int fd_;
  int saved_;
  int reader_ = -1;
};

// A file that a death test's child makes its standard output, for the parent to read after.
class ChildOutput {
 public:
  ChildOutput() {
    const int fd = mkstemp(path_.data());
    if (fd >= 0) close(fd);
  }
  ~ChildOutput() { unlink(path_.c_str()); }
  ChildOutput(const ChildOutput&) = delete;
  ChildOutput& operator=(const ChildOutput&) = delete;

  void redirect() const {
    const int fd = open(path_.c_str(), O_WRONLY | O_TRUNC);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  std::string text() const {
    std::ifstream file(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

 private:
  std::string path_ = "/tmp/nelo-child-output-XXXXXX";
};

}  // namespace nelo::test
