/*
 * Reads the locale from the environment and the time from the system clock, as seconds since the
 * Unix epoch with their fraction.
 */
#include "platform/linux/linux_system.h"

#include <chrono>
#include <cstdlib>

namespace nelo {

std::optional<std::string> posixLocaleIdentifier() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

double SystemWallClock::now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace nelo
