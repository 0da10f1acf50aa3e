#include "protocol/event_channel.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "protocol/output_lock.h"
#include "protocol/process_exit.h"
#include "protocol/utf8.h"

namespace nelo {

Mutex outputLock;

namespace {

// Repairs strings in place; false when a number cannot be written as JSON.
bool makeWritable(Event& value) {
  switch (value.type()) {
    case Event::value_t::number_float:
      return std::isfinite(value.get<double>());
    case Event::value_t::string: {
      auto& text = value.get_ref<std::string&>();
      if (!isValidUtf8(text)) text = repairUtf8(text);
      return true;
    }
    case Event::value_t::array:
      for (auto& element : value) {
        if (!makeWritable(element)) return false;
      }
      return true;
    case Event::value_t::object: {
      Event repaired = Event::object();
      for (auto& [key, element] : value.items()) {
        if (!makeWritable(element)) return false;
        repaired[repairUtf8(key)] = std::move(element);
      }
      value = std::move(repaired);
      return true;
    }
    default:
      return true;
  }
}

bool needsRepair(const Event& value) {
  switch (value.type()) {
    case Event::value_t::number_float:
      return !std::isfinite(value.get<double>());
    case Event::value_t::string:
      return !isValidUtf8(value.get_ref<const std::string&>());
    case Event::value_t::array:
      for (const auto& element : value) {
        if (needsRepair(element)) return true;
      }
      return false;
    case Event::value_t::object:
      for (const auto& [key, element] : value.items()) {
        if (!isValidUtf8(key) || needsRepair(element)) return true;
      }
      return false;
    default:
      return false;
  }
}

// Waits until standard output takes bytes again: a host may have made it non-blocking (the
// file description is shared with the host, so its flags are not ours to change). False when
// waiting is impossible.
bool waitUntilWritable() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  for (;;) {
    if (::poll(&out, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// Writes all bytes, resuming after short and interrupted writes and waiting out a full
// non-blocking descriptor. False on any other error (EPIPE once the host has closed its end):
// nobody is left to read the rest.
bool writeAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written > 0) {
      data += written;
      size -= size_t(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitUntilWritable()) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The object and its line feed as two writes; the caller holds outputLock. A line whose object
// could not be written gets no line feed, so the host never sees an empty line.
void writeLine(const std::string& line) REQUIRES(outputLock) {
  if (writeAll(line.data(), line.size())) writeAll("\n", 1);
}

}  // namespace

std::optional<std::string> serializeEvent(const Event& event) {
  std::string text;
  if (needsRepair(event)) {
    Event copy = event;
    if (!makeWritable(copy)) return std::nullopt;
    text = copy.dump();
  } else {
    text = event.dump();
  }
  // A solidus can only stand inside a string in compact JSON, so every one is escaped.
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

void emit(const Event& event) {
  const auto line = serializeEvent(event);
  if (line) emitSerialized(*line);
}

void emitSerialized(const std::string& line) {
  MutexLock guard(outputLock);
  writeLine(line);
}

bool emitWithoutWaiting(const Event& event) {
  auto line = serializeEvent(event);
  if (!line) return false;
  line->push_back('\n');
  // Only a line that a pipe takes whole in one write, so nothing is left to wait for.
  if (line->size() > PIPE_BUF) return false;
  if (!outputLock.tryLock()) return false;  // another line is being written, maybe to a slow host
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  const bool writable =
      ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
  // A pipe that polls writable has a free page, so this write neither blocks nor comes out short.
  // Other descriptors might still cut it; then the rest is waited for, as a line is never cut.
  if (writable) writeAll(line->data(), line->size());
  outputLock.unlock();
  return writable;
}

void emitAndExit(const Event& event, int status) {
  const auto line = serializeEvent(event);
  outputLock.lock();  // held until the process is gone
  if (line) writeLine(*line);
  exitProcess(status);
}

void fail(const std::string& code, const std::string& message) {
  emitAndExit({{"type", "error"}, {"code", code}, {"message", message}}, 1);
}

Event stateEvent(const std::string& state) {
  return {{"type", "state"}, {"state", state}};
}

}  // namespace nelo
