// A learned model's file, whatever bytes it holds: refused with a reason, or read whole by the
// recogniser's own reader with every word free of control characters and white space. The input
// is the file's body: the header and a matching checksum are put before it, so that the checks
// of the ARPA text run on it rather than stopping at the checksum; one input in two is also
// tried as a whole file.
#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/linux/pocketsphinx/phrase_language_model.h"
#include "storage/learned_model.h"
#include "text/phrase_tokens.h"

namespace {

// The body after the checksum line, as encodeLearnedModel would frame it.
std::string framed(std::string_view body) {
  const std::string probe = nelo::encodeLearnedModel({"en-US", {}, ""});
  // The encoder puts "spellings 0\n" first: the framing is the bytes before it.
  std::string header = probe.substr(0, probe.find("spellings 0\n"));
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : body) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  header = header.substr(0, header.find("checksum ")) + "checksum " + hex + "\n";
  return header + std::string(body);
}

void check(const std::string& bytes, logmath_t* lmath) {
  const auto model = nelo::decodeLearnedModel(bytes, "en-US");
  if (!model.ok()) return;
  for (const auto& [word, spelling] : model.value().spellings) {
    if (nelo::holdsControlCharacter(word) || nelo::holdsControlCharacter(spelling)) abort();
  }
  ngram_model_t* read = nelo::readArpa(model.value().arpa, nullptr, lmath);
  if (!read) abort();
  for (uint32 id = 0; id < ngram_model_get_counts(read)[0]; ++id) {
    const char* word = ngram_word(read, int32(id));
    if (!word || nelo::holdsControlCharacter(word) ||
        std::string(word).find(' ') != std::string::npos) {
      abort();
    }
  }
  ngram_model_free(read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static logmath_t* lmath = [] {
    err_set_logfp(nullptr);
    return logmath_init(1.0001, 0, 0);
  }();
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  check(framed(body), lmath);
  if (size % 2 == 0) check(std::string(body), lmath);
  return 0;
}
