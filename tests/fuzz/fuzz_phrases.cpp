// Contextual phrases, whatever bytes they hold, become a language model that the recogniser's
// own reader takes, with every word of their runs in it, and spellings that the formatter pastes
// only as text a user can read: never a crash, never a control character.
#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/pocketsphinx/phrase_language_model.h"
#include "protocol/utf8.h"
#include "text/dictation_formatter.h"
#include "text/phrase_tokens.h"
#include "text/writing_rules.h"

namespace {

// The phrases a host sent: a start line's strings are UTF-8 that may hold any code point, NUL
// included; here one a line.
std::vector<std::string> phrasesOf(const std::string& text) {
  std::vector<std::string> phrases(1);
  for (const char c : text) {
    if (c == '\n') {
      phrases.emplace_back();
    } else {
      phrases.back() += c;
    }
  }
  return phrases;
}

bool readable(const std::string& text) {
  for (const char c : text) {
    if (c == '\n') continue;  // a spoken "new line"
    if (nelo::holdsControlCharacter(std::string(1, c))) return false;
  }
  return !nelo::holdsControlCharacter(text) && nelo::isValidUtf8(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static logmath_t* lmath = [] {
    err_set_logfp(nullptr);
    return logmath_init(1.0001, 0, 0);
  }();
  const auto phrases =
      phrasesOf(nelo::repairUtf8(std::string_view(reinterpret_cast<const char*>(data), size)));
  // The dictionary knows some words and lacks others, so both paths run.
  const auto runs =
      nelo::phraseWordRuns(phrases, [](const std::string& word) { return word.size() % 3 != 0; });

  const std::string arpa = nelo::phraseLanguageModel(runs);
  if (runs.empty() != arpa.empty()) abort();
  if (!runs.empty()) {
    ngram_model_t* model = nelo::readArpa(arpa, nullptr, lmath);
    if (!model) abort();
    for (const auto& run : runs) {
      for (const auto& word : run) {
        if (nelo::holdsControlCharacter(word) || word.find(' ') != std::string::npos) abort();
        if (ngram_wid(model, word.c_str()) == ngram_unknown_wid(model)) abort();
      }
    }
    ngram_model_free(model);
  }

  // The recogniser hears the phrases' words, and then some of its own.
  std::string heard;
  for (const auto& run : runs) {
    for (const auto& word : run) heard += word + " ";
  }
  heard += "period new line go forward ten meters";
  nelo::DictationFormatter formatter(nelo::writingRulesFor("en-US"), phrases);
  if (!readable(formatter.format(heard, false)) || !readable(formatter.format(heard, true))) {
    abort();
  }
  return 0;
}
