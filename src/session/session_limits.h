#pragma once

#include <chrono>
#include <cstdint>

namespace nelo {

// Frames each session asks of its tap; the platform may deliver buffers of other sizes.
inline constexpr uint32_t kTapBufferSize = 4096;
// How long a stop waits for the recogniser's last result before it writes the final text.
inline constexpr std::chrono::seconds kStopWait{5};

}  // namespace nelo
