#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace nelo {

// One event: a JSON object with a "type" key. Keys keep the order they were added in.
using Event = nlohmann::ordered_json;

// The compact JSON text of an event, without its line feed, or none when it cannot be written
// (a number that is not finite). Strings that are not valid UTF-8 have their bad bytes replaced
// by U+FFFD; "/" is written as "\/"; characters beyond ASCII are written as UTF-8.
std::optional<std::string> serializeEvent(const Event& event);

// Writes the event as one line on standard output while holding outputLock, and returns once it
// is written: a full pipe, non-blocking or not, is waited out until the host reads it, and only
// a host that has closed its end loses the line. An event that cannot be serialised is dropped.
// Safe from any thread.
void emit(const Event& event);

// Writes a line that serializeEvent() made, as emit() writes an event.
void emitSerialized(const std::string& line);

// Writes the event as one line only when that can be done at once: never waits for outputLock
// or for the host to read, and changes no flag of standard output. For events that are only a
// hint (the input level). True when the line was written.
bool emitWithoutWaiting(const Event& event);

// Writes the event like emit() and ends the process with `status` while still holding outputLock,
// so no other thread can start a line after it or be cut off halfway through one.
[[noreturn]] void emitAndExit(const Event& event, int status);

// Writes {"type":"error","code":code,"message":message} and ends the process with status 1.
[[noreturn]] void fail(const std::string& code, const std::string& message);

// {"type":"state","state":state}
Event stateEvent(const std::string& state);

}  // namespace nelo
