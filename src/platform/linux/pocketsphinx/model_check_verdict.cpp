#include "platform/linux/pocketsphinx/model_check_verdict.h"

#include <algorithm>

#include "base/word_errors.h"

namespace nelo {

// The recording is not its speaker's voice, so a sound profile hears it a few words otherwise;
// a damaged model hears most of it wrong, or nothing. Measured on its 11 words: profiles of
// flite's rms, awb and slt voices (20 prompts, MLLR and MAP) 0 to 3 words otherwise; a
// dictionary cut in half 9, one of random bytes 11. A sendump cut short hears 3 otherwise too,
// which is why it is told by its size instead (sendump_check.h); a language model cut short does
// not load. More than half the words wrong refuses the model.
bool hearsTooFarFromTheGeneralModel(const std::string& general, const std::string& heard) {
  const size_t words = std::max<size_t>(1, wordErrors(general, ""));
  return wordErrors(general, heard) * 2 > words;
}

}  // namespace nelo
