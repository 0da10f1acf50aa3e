#include "platform/linux/pocketsphinx/sendump_check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace nelo {

namespace fs = std::filesystem;

namespace {

// Header strings are short; anything longer is a file of another kind.
constexpr int32_t kLongestSendumpHeader = 999;

bool readInt32(std::ifstream& in, int32_t& value) {
  return bool(in.read(reinterpret_cast<char*>(&value), sizeof value));
}

}  // namespace

bool isWholeSendump(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The header: strings, each after its length, up to an empty one; then the codeword and
  // senone counts; then one byte per feature, codeword and senone.
  int64_t features = 0;
  for (int32_t length = 0;;) {
    if (!readInt32(in, length) || length < 0 || length > kLongestSendumpHeader) return false;
    if (length == 0) break;
    std::string text(size_t(length), '\0');
    if (!in.read(text.data(), length)) return false;
    if (text.starts_with("feature_count ")) features = std::atoll(text.c_str() + 14);
  }
  int32_t codewords = 0, senones = 0;
  if (!readInt32(in, codewords) || !readInt32(in, senones) || codewords <= 0 || senones <= 0 ||
      features <= 0) {
    return false;
  }
  const auto weightsStart = in.tellg();
  std::error_code error;
  const auto size = fs::file_size(file, error);
  return !error && weightsStart >= 0 &&
         uintmax_t(weightsStart) +
                 uintmax_t(features) * uintmax_t(codewords) * uintmax_t(senones) ==
             size;
}

}  // namespace nelo
