/*
 * Writes one line to standard error, resuming after short writes.
 */
#include "base/diagnostic.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace nelo {

void writeDiagnostic(std::string_view line) {
  std::string text(line);
  text += '\n';
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    // A signal interrupted the call before it wrote anything, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    left -= size_t(written);
  }
}

}  // namespace nelo
