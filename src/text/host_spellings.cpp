/*
 * Turns phrases into heard words and files their written forms in a word tree, which the
 * constructor builds through add. A look-up walks the tree from the root with the recogniser's
 * words and remembers the last node that carries a spelling. Nodes are plain numbers: they index
 * spellingAt_ and, with a word appended, key the hash map of edges.
 */
#include "text/host_spellings.h"

#include <cstring>

#include "text/phrase_tokens.h"

namespace nelo {

namespace {

// The phrase's words as heard, with each hyphenated word whole (split = false) or as its parts.
std::vector<std::string> heardWords(const std::vector<std::string>& phraseTokens, bool split) {
  std::vector<std::string> words;
  for (const auto& token : phraseTokens) {
    const std::string word = heardForm(token);
    if (!split || word.find('-') == std::string::npos) {
      if (!word.empty()) words.push_back(word);
      continue;
    }
    size_t begin = 0;
    for (size_t end; (end = word.find('-', begin)) != std::string::npos; begin = end + 1) {
      // Empty parts, as a doubled hyphen leaves, are dropped; "rock-'n'-roll" gives "rock", "n"
      // and "roll".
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
  // The full stop is not in the set, so "a.m.," loses its comma but keeps its last dot.
  constexpr std::string_view kAround = ",;:!?\"";
  const size_t begin = text.find_first_not_of(kAround);
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of(kAround);
  return text.substr(begin, end - begin + 1);
}

// The key of the edge from `node` on `word`: the node's number in four bytes, then the word.
std::string edgeKey(uint32_t node, const std::string& word) {
  // The fixed width keeps number and word apart: as decimal text, node 1 with "2x" and node 12
  // with "x" would share a key.
  std::string key(sizeof node, '\0');
  std::memcpy(key.data(), &node, sizeof node);
  key += word;
  return key;
}

}  // namespace

HostSpellings::HostSpellings(const std::vector<std::string>& phrases) : spellingAt_{kNone} {
  for (const auto& phrase : phrases) {
    if (holdsControlCharacter(phrase)) continue;
    const auto tokens = phraseTokens(phrase);
    std::string spelling = writtenForm(tokens);
    if (spelling.empty()) continue;
    const auto whole = heardWords(tokens, false);
    const auto parts = heardWords(tokens, true);
    const auto number = uint32_t(spellings_.size());
    spellings_.push_back(std::move(spelling));
    if (parts != whole && !parts.empty()) add(parts, number);
    if (!whole.empty()) add(whole, number);
  }
}

void HostSpellings::add(const std::vector<std::string>& words, uint32_t spelling) {
  uint32_t node = kRoot;
  for (const auto& word : words) {
    // A new node's number is the index of the slot pushed next, so the root's slot must already
    // exist. "new york" makes nodes 1 and 2; "new jersey" then reuses 1 and adds 3.
    const auto [edge, added] = children_.try_emplace(edgeKey(node, word), spellingAt_.size());
    if (added) spellingAt_.push_back(kNone);
    node = edge->second;
  }
  // The first phrase to end here keeps its spelling.
  if (spellingAt_[node] == kNone) spellingAt_[node] = spelling;
}

uint32_t HostSpellings::next(uint32_t node, const std::string& word) const {
  const auto found = children_.find(edgeKey(node, word));
  return found == children_.end() ? kNone : found->second;
}

std::optional<HostSpellings::Match> HostSpellings::match(std::span<const std::string> words,
                                                         size_t at) const {
  std::optional<Match> longest;
  uint32_t node = kRoot;
  for (size_t i = at; i < words.size(); ++i) {
    node = next(node, words[i]);
    if (node == kNone) break;
    // A deeper hit replaces a shorter one, and a failed longer phrase falls back to it: with "new
    // york" and "new york times" stored, "new york today" matches two words. The pointer refers
    // into spellings_, so it must not outlive this object.
    if (spellingAt_[node] != kNone) longest = Match{i - at + 1, &spellings_[spellingAt_[node]]};
  }
  return longest;
}

}  // namespace nelo
