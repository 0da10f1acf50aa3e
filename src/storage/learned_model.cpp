/*
 * Keeps one learned model per language as a single file, with the one it replaced beside it.
 * Writing runs from encodeLearnedModel to the install, which first gives the old file a second
 * name; reading runs through decodeHead, which stops at the first thing wrong and hands the ARPA
 * text to checkArpa. Install, undo and forget hold no state between calls: they work out both
 * paths afresh from the language tag, and what is on disk decides what they do. The decoder and
 * the file reader share decodeHead and differ in how they come by the ARPA text: one copies it,
 * the other keeps its read buffer.
 */
#include "storage/learned_model.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "storage/language_folders.h"
#include "storage/private_files.h"
#include "storage/user_folders.h"

namespace nelo {

namespace fs = std::filesystem;

namespace {

// The whole first line of a file, compared exactly: a file with any other text here is refused
// before the rest is parsed.
constexpr std::string_view kFormat = "nelo-speech learned words 1";
// A model of more words to a history than this is none we wrote.
constexpr int kHighestOrder = 3;

// The 64-bit FNV-1a hash. The product wraps modulo 2^64, which unsigned arithmetic defines.
uint64_t fnv1a(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : bytes) {
    // Without the cast, a byte above 0x7F would be sign-extended where char is signed, and the
    // same file would have another checksum on another platform.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Sixteen lower-case digits, padded with zeros, so that checksums can be compared as text: 255
// gives "00000000000000ff". The seventeenth char is for the closing NUL.
std::string hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Valid UTF-8 without a control character (C0, DEL, C1) and, for a word, without a space.
bool isCleanText(std::string_view text, bool spaceAllowed) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F || (c == ' ' && !spaceAllowed)) return false;
      ++i;
      continue;
    }
    // The lead byte gives the length. Continuation bytes (0x80 to 0xBF) cannot start a character,
    // and 0xC0 and 0xC1 could only start an overlong form, so these get 0 and are refused.
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > text.size()) return false;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for two, three or
    // four bytes. For C3 A9 this leaves 3, and the loop makes 3 << 6 | 0x29 = 0xE9.
    uint32_t point = c & (0x3F >> (length - 1));
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3F);
    }
    // The smallest code point that needs each length, indexed by the length. E0 9F BF decodes to
    // 0x7FF, which fits in two bytes, so it is refused as overlong. Surrogates and the C1 controls
    // are refused in the same test.
    const uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < lowest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) ||
        (point >= 0x80 && point < 0xA0)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Reads the bytes line by line; the last line may lack its line feed.
class Lines {
 public:
  explicit Lines(std::string_view bytes) : rest_(bytes) {}
  // An empty line comes back as an empty view; none means that no bytes are left. A line feed at
  // the very end therefore adds no extra empty line. The views point into the caller's bytes and
  // must not outlive them.
  std::optional<std::string_view> next() {
    if (rest_.empty()) return std::nullopt;
    const size_t end = rest_.find('\n');
    const std::string_view line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    return line;
  }
  // What follows the last line handed out. decodeHead hashes it and passes it on, and checkArpa
  // looks there for stray bytes.
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// Splits at runs of spaces and tabs, as the ARPA reader does.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> found;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end of a line leave nothing between start and i. An empty field pushed for
    // them would upset the field counts that checkArpa relies on.
    if (i > start) found.push_back(line.substr(start, i - start));
  }
  return found;
}

// The whole text must be the number, whatever the locale. from_chars also accepts "inf" and "nan",
// which isfinite turns away. The value may have been written even when the answer is false, as for
// "1.5x".
bool readNumber(std::string_view text, double& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A minus sign, an empty text and a number too large for size_t all fail in from_chars; "12x"
// fails because not all of it was used.
bool readCount(std::string_view text, size_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Hashes `count` words starting at index `from`. The space mixed in after each word keeps "ab c"
// apart from "a bc"; words are checked to hold no space before they come here.
uint64_t joinedHash(const std::vector<std::string_view>& words, size_t from, size_t count) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = from; i < from + count; ++i) {
    for (const char c : words[i]) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3ull;
    }
    hash ^= 0x20;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

PlatformError damaged(const std::string& what) {
  return PlatformError{"the learned language model is damaged (" + what + ")"};
}

// The ARPA text, checked from its header to its end.
MaybeError checkArpa(std::string_view arpa) {
  Lines lines(arpa);
  auto line = lines.next();
  while (line && line->empty()) line = lines.next();
  if (!line || *line != "\\data\\") return damaged("no \\data\\ header");
  std::vector<size_t> counts;
  for (line = lines.next(); line && line->starts_with("ngram "); line = lines.next()) {
    const std::string_view entry = line->substr(6);
    const size_t equals = entry.find('=');
    size_t order = 0;
    size_t count = 0;
    // The orders must run 1, 2, 3 without a gap: "ngram 2=40" is accepted only when counts holds
    // exactly one entry. Later code relies on this, taking counts[order - 1] as the count of that
    // order.
    if (equals == std::string_view::npos || !readCount(entry.substr(0, equals), order) ||
        !readCount(entry.substr(equals + 1), count) || order != counts.size() + 1 ||
        order > size_t(kHighestOrder) || count == 0) {
      return damaged("a bad n-gram count");
    }
    counts.push_back(count);
  }
  if (counts.empty()) return damaged("no n-gram counts");

  // The views point into `arpa`, which outlives this set.
  std::unordered_set<std::string_view> unigrams;
  std::unordered_set<uint64_t> previousOrder;  // the n-grams of the order before, hashed
  // Each pass starts with `line` already holding a line not yet used: the count loop above and the
  // end of this loop both read one ahead.
  for (size_t order = 1; order <= counts.size(); ++order) {
    while (line && line->empty()) line = lines.next();
    const std::string section = "\\" + std::to_string(order) + "-grams:";
    if (!line || *line != section) return damaged("no " + section + " section");
    std::unordered_set<uint64_t> thisOrder;
    // Takes exactly as many lines as the header promised. A blank line among them has no fields
    // and is refused; a surplus n-gram is refused afterwards, where the next section or the end
    // mark should stand.
    for (size_t i = 0; i < counts[order - 1]; ++i) {
      line = lines.next();
      if (!line) return damaged("cut short");
      const auto parts = fields(*line);
      // A line is a probability, `order` words and perhaps a back-off weight. In a trigram model
      // "-1.2 new york -0.3" has 4 = 2 + 2 fields and passes as a bigram; a trigram with five
      // fields does not, since the highest order has nothing to back off from.
      const bool backoff = parts.size() == order + 2;
      if (parts.size() != order + 1 && !(backoff && order < counts.size())) {
        return damaged("a bad " + std::to_string(order) + "-gram");
      }
      double probability = 0;
      double weight = 0;
      // ARPA probabilities are base-10 logarithms, so they are at most 0. A back-off weight may be
      // positive and only has to be finite.
      if (!readNumber(parts[0], probability) || probability > 0 ||
          (backoff && !readNumber(parts.back(), weight))) {
        return damaged("a bad probability");
      }
      for (size_t w = 1; w <= order; ++w) {
        if (!isCleanText(parts[w], false)) return damaged("a bad word");
        // Unigrams are exempt because the set is still being filled from their own section.
        if (order > 1 && !unigrams.count(parts[w])) return damaged("an n-gram of unknown words");
      }
      // For "a b c" the history is "a b", looked up by the hash stored when the bigrams were read.
      // This works only because the sections are read in rising order and both sides hash the
      // words alike.
      if (order == 1) {
        if (!unigrams.insert(parts[1]).second) return damaged("a repeated word");
      } else if (!previousOrder.count(joinedHash(parts, 1, order - 1))) {
        return damaged("an n-gram without its history");
      }
      // No section follows the highest order, so its hashes would never be looked up.
      if (order < counts.size()) thisOrder.insert(joinedHash(parts, 1, order));
    }
    previousOrder = std::move(thisOrder);
    // The first line after the section, for the next pass or for the end mark.
    line = lines.next();
  }
  if (!unigrams.count("<s>") || !unigrams.count("</s>")) return damaged("no sentence marks");
  while (line && line->empty()) line = lines.next();
  if (!line || *line != "\\end\\") return damaged("no \\end\\");
  for (const char c : lines.rest()) {
    if (c != '\n') return damaged("bytes after the end");
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> learnedModelFile(std::string_view languageTag) {
  const auto folder = learnedDataFolder();
  if (!folder) return std::nullopt;
  return learnedLanguageModelFile(*folder, languageTag);
}

// The suffix is added to the full name, so both files share a folder and hence normally a file
// system, which hard links and renames need.
std::optional<fs::path> previousLearnedModelFile(std::string_view languageTag) {
  const auto file = learnedModelFile(languageTag);
  if (!file) return std::nullopt;
  return fs::path(file->string() + ".previous");
}

// The order matters: the folder first, then the old model's second name, then the new file. A
// failure before the last step leaves the model in place untouched.
MaybeError installLearnedModel(const LearnedModel& model) {
  const auto file = learnedModelFile(model.languageTag);
  const auto previous = previousLearnedModelFile(model.languageTag);
  if (!file || !previous) return PlatformError{"no home folder to keep a learned model in"};
  if (auto error = makePrivateFolder(file->parent_path())) return error;
  std::error_code error;
  if (fs::exists(*file, error)) {
    const fs::path aside = previous->string() + ".new";
    // A run killed between the link and the rename leaves this name behind, and create_hard_link
    // fails when its new name exists.
    fs::remove(aside, error);
    // The link leaves the current model under its own name throughout, and the rename then
    // replaces an older previous model in one step.
    fs::create_hard_link(*file, aside, error);
    if (!error) fs::rename(aside, *previous, error);
    if (error) {
      fs::remove(aside, error);
      return PlatformError{"could not keep the learned model aside in " + previous->string() +
                           ": " + error.message()};
    }
  }
  // Until now both names may lead to the same file. The new bytes must therefore arrive by a
  // rename, as the header promises: written into the existing file, they would change the previous
  // model too.
  return writePrivateFile(*file, encodeLearnedModel(model));
}

// Works on names alone: neither file is opened or decoded, so damage shows only when the model is
// read.
MaybeError undoLearnedModel(std::string_view languageTag) {
  const auto file = learnedModelFile(languageTag);
  const auto previous = previousLearnedModelFile(languageTag);
  if (!file || !previous) return PlatformError{"no home folder holds a learned model"};
  std::error_code error;
  const bool current = fs::exists(*file, error);
  if (!fs::exists(*previous, error)) {
    return PlatformError{current ? "the learned model replaced none: there is nothing to undo"
                                 : "nothing was learned in " + std::string(languageTag)};
  }
  // RENAME_EXCHANGE needs both names to exist, so with no current model a plain rename does the
  // work. No previous model is left after it, and a second undo reports that there is nothing to
  // undo.
  if (!current) {
    fs::rename(*previous, *file, error);
    if (error) return PlatformError{"could not bring the learned model back: " + error.message()};
    (void)syncFolder(file->parent_path());
    return std::nullopt;
  }
  // One step, so that no moment has either missing.
  if (::renameat2(AT_FDCWD, file->c_str(), AT_FDCWD, previous->c_str(), RENAME_EXCHANGE) != 0) {
    return PlatformError{"could not swap the learned models: " + std::string(std::strerror(errno))};
  }
  (void)syncFolder(file->parent_path());
  return std::nullopt;
}

// A missing file is no error to fs::remove, which just returns false. The current model goes
// first, so if the second removal fails, undo can still bring the previous one back.
Expected<bool> forgetLearnedModel(std::string_view languageTag) {
  const auto file = learnedModelFile(languageTag);
  const auto previous = previousLearnedModelFile(languageTag);
  if (!file || !previous) return false;
  std::error_code error;
  bool removed = fs::remove(*file, error);
  if (error) return PlatformError{"could not remove " + file->string() + ": " + error.message()};
  // The removal stands left of || on purpose: the other way round, a true `removed` would skip it
  // and leave the previous model behind.
  removed = fs::remove(*previous, error) || removed;
  if (error)
    return PlatformError{"could not remove " + previous->string() + ": " + error.message()};
  if (removed) (void)syncFolder(file->parent_path());
  return removed;
}

// The checksum covers the body, from the "spellings" line to the end, and not the lines before it.
// Nothing is escaped: a tab or line feed inside a word or a spelling would yield a file that
// decodeHead refuses.
std::string encodeLearnedModel(const LearnedModel& model) {
  std::string body = "spellings " + std::to_string(model.spellings.size()) + "\n";
  for (const auto& [word, spelling] : model.spellings) body += word + "\t" + spelling + "\n";
  body += model.arpa;
  return std::string(kFormat) + "\nlanguage " + model.languageTag + "\nchecksum " +
         hex(fnv1a(body)) + "\n" + body;
}

namespace {

// Decodes all but the ARPA text, which is checked and left where it starts in the bytes.
Expected<LearnedModel> decodeHead(std::string_view bytes, std::string_view languageTag,
                                  size_t& arpaStart) {
  Lines lines(bytes);
  // An empty input yields no line, which compares unequal too, so it ends here.
  if (lines.next() != kFormat) {
    return PlatformError{"the learned language model is of another kind or version"};
  }
  const auto language = lines.next();
  if (!language || !language->starts_with("language ")) return damaged("no language");
  LearnedModel model;
  model.languageTag = std::string(language->substr(9));
  // Compared letter by letter, without canonicalising: a file for "en-US" is refused when "en-us"
  // is asked for.
  if (model.languageTag != languageTag) {
    return PlatformError{"the learned language model is for " + model.languageTag + ", not " +
                         std::string(languageTag)};
  }
  const auto checksum = lines.next();
  if (!checksum || !checksum->starts_with("checksum ")) return damaged("no checksum");
  // With the checksum line read, the rest is exactly the body that encodeLearnedModel hashed.
  // Reading another line first would make each file differ.
  if (checksum->substr(9) != hex(fnv1a(lines.rest()))) return damaged("its checksum differs");

  const auto spellings = lines.next();
  size_t count = 0;
  if (!spellings || !spellings->starts_with("spellings ") ||
      !readCount(spellings->substr(10), count)) {
    return damaged("no spellings");
  }
  // Nothing is reserved from the count, so a huge one costs no memory: the loop ends at the first
  // line that is missing or has no tab.
  for (size_t i = 0; i < count; ++i) {
    const auto line = lines.next();
    const size_t tab = line ? line->find('\t') : std::string_view::npos;
    if (tab == std::string_view::npos) return damaged("a bad spelling");
    const std::string_view word = line->substr(0, tab);
    const std::string_view spelling = line->substr(tab + 1);
    // The written form may hold spaces, the heard word may not. A second tab falls into the
    // spelling and is refused there as a control character.
    if (!isCleanText(word, false) || !isCleanText(spelling, true)) return damaged("a bad spelling");
    model.spellings.emplace_back(word, spelling);
  }
  if (auto error = checkArpa(lines.rest())) return *error;
  // checkArpa walked its own Lines, so this one still stands at the start of the ARPA text. With
  // 1000 bytes in all and 900 left, the text starts at 100.
  arpaStart = bytes.size() - lines.rest().size();
  return model;
}

}  // namespace

Expected<LearnedModel> decodeLearnedModel(std::string_view bytes, std::string_view languageTag) {
  size_t arpaStart = 0;
  auto model = decodeHead(bytes, languageTag, arpaStart);
  if (model.ok()) model.value().arpa = std::string(bytes.substr(arpaStart));
  return model;
}

Expected<std::optional<LearnedModel>> readLearnedModel(const fs::path& file,
                                                       std::string_view languageTag) {
  const std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!stream) {
    // Only a missing file means that nothing was learnt; a refused permission, for one, is an
    // error. errno is looked at before another call can change it.
    if (errno == ENOENT) return std::optional<LearnedModel>();
    return PlatformError{"the learned language model could not be read"};
  }
  std::string bytes;
  // Room for the whole file at once: grown block by block, the text would take up to twice its
  // size while it is read.
  std::error_code sizeError;
  // The size is only a hint for the buffer. The limit is enforced on the bytes actually read,
  // since the file may grow or its size be unknown.
  const auto size = fs::file_size(file, sizeError);
  if (!sizeError && size <= kLargestLearnedModel) bytes.reserve(size_t(size));
  char block[64 * 1024];
  for (size_t got; (got = std::fread(block, 1, sizeof block, stream.get())) > 0;) {
    // Tested before appending, so the buffer never passes the limit; a file of exactly that size
    // is accepted.
    if (bytes.size() + got > kLargestLearnedModel) {
      return PlatformError{"the learned language model is larger than any it could be"};
    }
    bytes.append(block, got);
  }
  // fread returns 0 at the end and on an error alike; only ferror tells a short read from a whole
  // file.
  if (std::ferror(stream.get())) {
    return PlatformError{"the learned language model could not be read"};
  }
  size_t arpaStart = 0;
  // The tag and the spellings in the result are copies, so the buffer can be cut and moved
  // afterwards.
  auto model = decodeHead(bytes, languageTag, arpaStart);
  if (!model.ok()) return model.error();
  // The text stays in the bytes read: a large model is held once, not twice.
  bytes.erase(0, arpaStart);
  model.value().arpa = std::move(bytes);
  return std::optional<LearnedModel>(std::move(model.value()));
}

}  // namespace nelo
