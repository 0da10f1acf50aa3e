#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace nelo {

// The user's locale from the POSIX settings: LC_ALL, then LC_MESSAGES, then LANG, skipping
// empty values; none when nothing is set.
std::optional<std::string> posixLocaleIdentifier();

// The system clock, which an administrator or NTP may step.
class SystemWallClock : public WallClock {
 public:
  double now() override;
};

}  // namespace nelo
