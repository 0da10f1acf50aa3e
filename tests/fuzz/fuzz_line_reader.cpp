// Any bytes on standard input come out as lines of valid UTF-8 without their terminators, and
// nothing is lost: the lines rejoined give back the input, apart from repaired bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/line_reader.h"
#include "protocol/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("input", 0);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != ssize_t(size)) abort();
  lseek(fd, 0, SEEK_SET);

  nelo::LineReader reader(fd);
  std::string rejoined;
  size_t lines = 0;
  while (auto line = reader.readLine()) {
    if (!nelo::isValidUtf8(*line)) abort();
    if (line->find('\n') != std::string::npos) abort();
    rejoined += *line + "\n";
    ++lines;
  }
  close(fd);

  // The same input, split by hand and repaired line by line, must give the same lines.
  std::string expected;
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t begin = 0;
  size_t count = 0;
  while (begin < input.size()) {
    size_t end = input.find('\n', begin);
    const bool terminated = end != std::string::npos;
    if (!terminated) end = input.size();
    std::string line = input.substr(begin, end - begin);
    if (terminated && !line.empty() && line.back() == '\r') line.pop_back();
    expected += nelo::repairUtf8(line) + "\n";
    ++count;
    begin = end + 1;
  }
  if (rejoined != expected || lines != count) abort();
  return 0;
}
