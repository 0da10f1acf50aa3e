#include "platform/linux/pocketsphinx/dictionary_words.h"

#include <cstdio>
#include <memory>

namespace nelo {

namespace {

// Longer first fields are no words anyone says; the rest of such a line is skipped.
constexpr size_t kLongestWord = 256;

}  // namespace

std::unordered_set<std::string> wordsInDictionary(const std::filesystem::path& dictionary,
                                                  const std::unordered_set<std::string>& wanted) {
  std::unordered_set<std::string> found;
  if (wanted.empty()) return found;
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(dictionary.c_str(), "rb"),
                                                   &std::fclose);
  if (!file) return found;
  std::string field;
  bool inField = true;  // at the start of a line, until its first blank
  bool tooLong = false;
  auto endField = [&] {
    if (!tooLong && !field.empty()) {
      if (wanted.count(field)) found.insert(field);
    }
    field.clear();
    inField = false;
    tooLong = false;
  };
  char block[64 * 1024];
  for (size_t got; (got = std::fread(block, 1, sizeof block, file.get())) > 0;) {
    for (size_t i = 0; i < got; ++i) {
      const char c = block[i];
      if (c == '\n') {
        if (inField) endField();
        inField = true;
      } else if (!inField) {
        continue;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        // Blanks before the first field are skipped, as the decoder's reader does.
        if (!field.empty() || tooLong) endField();
      } else if (field.size() < kLongestWord) {
        field += c;
      } else {
        tooLong = true;
      }
    }
  }
  if (inField) endField();
  return found;
}

}  // namespace nelo
