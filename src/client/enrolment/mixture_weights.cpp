/*
 * Converts mixture weights from PocketSphinx's one-byte form to the floats the training tools
 * read. readSendump walks the file once through ByteReader: header strings, then the two
 * dimensions, then the weights, which it reorders into the layout of MixtureWeights.
 * writeMixtureWeights puts that array out as it lies in memory, so the reordering has to be
 * finished by then. Both use the machine's byte order.
 */
#include "client/enrolment/mixture_weights.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace nelo::client {

namespace {

// Written in the machine's byte order, as the reader tells by this word.
constexpr uint32_t kByteOrderMark = 0x11223344;
// Header strings are short; anything longer is a file of another kind.
constexpr int32_t kLongestHeaderString = 999;

// Reads forward through a file held in memory. position_ does not pass the end of bytes_, so the
// subtractions in the size tests cannot wrap; a read that does not fit leaves the position where
// it was. The view from rest() points into the reader and must not outlive it.
class ByteReader {
 public:
  explicit ByteReader(std::string bytes) : bytes_(std::move(bytes)) {}

  std::optional<int32_t> int32() {
    if (bytes_.size() - position_ < 4) return std::nullopt;
    int32_t value = 0;
    std::memcpy(&value, bytes_.data() + position_, 4);
    position_ += 4;
    return value;
  }
  bool skip(size_t count) {
    if (bytes_.size() - position_ < count) return false;
    position_ += count;
    return true;
  }
  std::string_view rest() const { return std::string_view(bytes_).substr(position_); }

 private:
  std::string bytes_;
  size_t position_ = 0;
};

// The weight whose quantised value is `level`. The quantiser truncates, so the middle of the
// level's interval comes back as the same level.
float weightOfLevel(unsigned char level) {
  const double logBase = std::log(1.0001);
  // Level 10 gives the exponent 10 * 1024 + 512 = 10752 and a weight of about 0.341; shifting
  // 10752 right by 10 bits gives 10 again. The half step of 512 leaves room for rounding in either
  // direction.
  return float(std::exp(-(double(level) * 1024.0 + 512.0) * logBase));
}

}  // namespace

std::variant<MixtureWeights, std::string> readSendump(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot read " + file.string();
  ByteReader reader(std::string(std::istreambuf_iterator<char>(in), {}));
  const std::string notOurs = file.string() + " is not a PocketSphinx sendump";

  uint32_t features = 0;
  // Each header string follows its own length, and a length of zero ends the header.
  for (;;) {
    const auto length = reader.int32();
    if (!length || *length < 0 || *length > kLongestHeaderString) return notOurs;
    if (*length == 0) break;
    // In a file that is cut short this text may be shorter than the length says; the skip below
    // then fails and refuses it.
    const std::string text(reader.rest().substr(0, size_t(*length)));
    if (!reader.skip(size_t(*length))) return notOurs;
    if (text.starts_with("cluster_count ") && std::atoi(text.c_str() + 14) != 0) {
      return file.string() + " holds clustered weights, which cannot be adapted";
    }
    if (text.starts_with("feature_count ")) features = uint32_t(std::atoi(text.c_str() + 14));
  }
  const auto codewords = reader.int32();
  const auto senones = reader.int32();
  // The number of features comes from the header strings, so a file without "feature_count" still
  // has zero here and is refused.
  if (!codewords || !senones || *codewords <= 0 || *senones <= 0 || features == 0) return notOurs;

  MixtureWeights weights{uint32_t(*senones), features, uint32_t(*codewords), {}};
  const size_t count = size_t(weights.senones) * weights.features * weights.codewords;
  const std::string_view levels = reader.rest();
  // One byte per weight must fill the rest of the file exactly: missing and surplus bytes are both
  // refused.
  if (levels.size() != count) return notOurs;
  weights.values.resize(count);
  // Stored by feature, then codeword, then senone.
  size_t next = 0;
  for (uint32_t feature = 0; feature < weights.features; ++feature) {
    for (uint32_t codeword = 0; codeword < weights.codewords; ++codeword) {
      for (uint32_t senone = 0; senone < weights.senones; ++senone) {
        // With 3 senones, 1 feature and 2 codewords, byte 4 belongs to codeword 1 of senone 1 and
        // lands in values[3].
        weights.at(senone, feature, codeword) = weightOfLevel((unsigned char)levels[next++]);
      }
    }
  }
  return weights;
}

std::optional<std::string> writeMixtureWeights(const MixtureWeights& weights,
                                               const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "s3\nversion 1.0\nendhdr\n";
  const uint32_t header[] = {kByteOrderMark, weights.senones, weights.features, weights.codewords,
                             uint32_t(weights.values.size())};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(weights.values.data()),
            std::streamsize(weights.values.size() * sizeof(float)));
  // A stream that failed to open or to write stays failed, so this one test covers the steps above
  // too.
  if (!out.flush()) return "cannot write " + file.string();
  return std::nullopt;
}

}  // namespace nelo::client
