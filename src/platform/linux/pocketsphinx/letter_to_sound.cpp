#include "platform/linux/pocketsphinx/letter_to_sound.h"

extern "C" {
#include <flite/cst_lexicon.h>
#include <flite/cst_val.h>
// flite's US English lexicon and its rules (libflite_cmulex), and its English text rules
// (libflite_usenglish): whether a token is said as a word, and the letters of one that is
// spelled. Neither library installs a header for them.
cst_lexicon* cmu_lex_init(void);
int us_aswd(const char* word);
cst_val* en_exp_letters(const char* letters);
}

#include <algorithm>
#include <array>
#include <memory>

#include "base/mutex.h"

namespace nelo {

namespace {

// Longer words are no words anyone says; the rules' cost grows with the length.
constexpr size_t kLongestRuleWord = 64;

// The phones of Debian's en-US model (its mdef), silence and noise aside.
constexpr std::array<std::string_view, 39> kModelPhones = {
    "AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D", "DH", "EH", "ER", "EY",
    "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M", "N",  "NG", "OW", "OY",
    "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V", "W",  "Y",  "Z",  "ZH"};

bool isEnglish(std::string_view tag) {
  if (tag.size() < 2) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return lower(tag[0]) == 'e' && lower(tag[1]) == 'n' &&
         (tag.size() == 2 || tag[2] == '-' || tag[2] == '_');
}

bool spellable(std::string_view word) {
  if (word.empty() || word.size() > kLongestRuleWord) return false;
  bool letter = false;
  for (const char c : word) {
    if (c >= 'a' && c <= 'z') {
      letter = true;
    } else if (c != '\'') {
      return false;
    }
  }
  return letter;
}

// One of flite's phones ("ax0", "er1") as the model writes it, or empty when the model has none.
std::string modelPhone(std::string_view phone) {
  while (!phone.empty() && phone.back() >= '0' && phone.back() <= '9') phone.remove_suffix(1);
  std::string upper(phone == "ax" ? "ah" : phone);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  if (std::find(kModelPhones.begin(), kModelPhones.end(), upper) == kModelPhones.end()) return {};
  return upper;
}

// flite keeps its lexicon in static tables and builds values with its own allocator: one word at
// a time.
struct Lexicon {
  Mutex lock;
  cst_lexicon* const tables GUARDED_BY(lock) = cmu_lex_init();
};

Lexicon& lexicon() {
  static Lexicon shared;
  return shared;
}

struct ValFree {
  void operator()(cst_val* value) const { delete_val(value); }
};

}  // namespace

std::optional<std::string> letterToSound(std::string_view languageTag, std::string_view word) {
  if (!isEnglish(languageTag) || !spellable(word)) return std::nullopt;
  const std::string text(word);
  std::string pronunciation;
  const auto append = [&pronunciation](const cst_val* phones) {
    for (const cst_val* item = phones; item; item = val_cdr(item)) {
      const std::string phone = modelPhone(val_string(val_car(item)));
      if (phone.empty()) return false;
      pronunciation += (pronunciation.empty() ? "" : " ") + phone;
    }
    return true;
  };
  Lexicon& flite = lexicon();
  MutexLock guard(flite.lock);
  // A word that no one says as a word ("svn", "pkt", "printf") is spelled, as flite reads it
  // and as people say it: its letters' names.
  if (us_aswd(text.c_str()) == 0) {
    const std::unique_ptr<cst_val, ValFree> letters(en_exp_letters(text.c_str()));
    for (const cst_val* letter = letters.get(); letter; letter = val_cdr(letter)) {
      const std::unique_ptr<cst_val, ValFree> phones(
          lex_lookup(flite.tables, val_string(val_car(letter)), "n", nullptr));
      if (!append(phones.get())) return std::nullopt;
    }
  } else {
    const std::unique_ptr<cst_val, ValFree> phones(
        lex_lookup(flite.tables, text.c_str(), nullptr, nullptr));
    if (!append(phones.get())) return std::nullopt;
  }
  if (pronunciation.empty()) return std::nullopt;
  return pronunciation;
}

}  // namespace nelo
