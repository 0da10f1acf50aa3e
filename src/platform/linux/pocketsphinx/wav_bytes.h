#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nelo {

// 16 kHz mono 16-bit WAV files held in memory, through libsndfile: written whole so that a kept
// recording reaches the disk in one rename, read from bytes compiled into a program.
std::optional<std::string> wavBytes(std::span<const int16_t> samples);
// The samples of such a file; none when the bytes are not 16 kHz mono WAV.
std::optional<std::vector<int16_t>> wavSamples(std::string_view bytes);

}  // namespace nelo
