/*
 * Keeps a table of heard word sequences, each paired with the host's spelling, and looks up the
 * recogniser's words in it. The constructor tokenises each phrase once, derives its spelling and
 * up to two heard forms, and sorts by word count, so that match can return the first entry that
 * fits. A Match points into the table, so it must not outlive the HostSpellings object.
 */
#include "text/host_spellings.h"

#include <algorithm>

#include "text/phrase_tokens.h"

namespace nelo {

namespace {

// The phrase's words as heard, with each hyphenated word whole (split = false) or as its parts.
std::vector<std::string> heardWords(const std::vector<std::string>& phraseTokens, bool split) {
  std::vector<std::string> words;
  for (const auto& token : phraseTokens) {
    const std::string word = heardForm(token);
    if (!split || word.find('-') == std::string::npos) {
      // A token of punctuation alone has an empty heard form and is dropped: "rock & roll" is
      // heard as "rock roll".
      if (!word.empty()) words.push_back(word);
      continue;
    }
    size_t begin = 0;
    for (size_t end; (end = word.find('-', begin)) != std::string::npos; begin = end + 1) {
      if (auto part = heardForm(word.substr(begin, end - begin)); !part.empty()) {
        words.push_back(std::move(part));
      }
    }
    if (auto part = heardForm(word.substr(begin)); !part.empty()) words.push_back(std::move(part));
  }
  return words;
}

// The phrase as written, on one line, without the sentence punctuation around it.
std::string writtenForm(const std::vector<std::string>& phraseTokens) {
  std::string text;
  for (const auto& token : phraseTokens) {
    if (!text.empty()) text += ' ';
    text += token;
  }
  constexpr std::string_view kAround = ",;:!?\"";
  const size_t begin = text.find_first_not_of(kAround);
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of(kAround);
  return text.substr(begin, end - begin + 1);
}

}  // namespace

HostSpellings::HostSpellings(const std::vector<std::string>& phrases) {
  for (const auto& phrase : phrases) {
    const auto tokens = phraseTokens(phrase);
    const std::string spelling = writtenForm(tokens);
    if (spelling.empty()) continue;
    auto whole = heardWords(tokens, false);
    auto parts = heardWords(tokens, true);
    // An entry without words would match everywhere and replace nothing, so the formatter's loop
    // would not advance; "&" alone gives such a list.
    if (parts != whole && !parts.empty()) entries_.push_back({std::move(parts), spelling});
    if (!whole.empty()) entries_.push_back({std::move(whole), spelling});
  }
  // Stable, so among phrases of equal length the one the host sent first wins.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.words.size() > b.words.size(); });
}

std::optional<HostSpellings::Match> HostSpellings::match(std::span<const std::string> words,
                                                         size_t at) const {
  for (const Entry& entry : entries_) {
    if (at + entry.words.size() > words.size()) continue;
    if (std::equal(entry.words.begin(), entry.words.end(), words.begin() + ptrdiff_t(at))) {
      return Match{entry.words.size(), &entry.spelling};
    }
  }
  return std::nullopt;
}

}  // namespace nelo
