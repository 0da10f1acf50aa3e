#include "platform/linux/pocketsphinx/phrase_language_model.h"

#include <sphinxbase/ngram_model.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "text/phrase_tokens.h"

namespace nelo {

namespace {

// How much of each seen bigram's count goes to the words not seen after that history.
constexpr double kDiscount = 0.5;

// Neighbouring separators give empty parts: "a--b" becomes "a", "" and "b".
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : text) {
    if (c == separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

void appendLogProbability(std::string& out, double probability) {
  char text[32];
  const int length =
      std::snprintf(text, sizeof text, "%.6f", probability > 0 ? std::log10(probability) : -99.0);
  out.append(text, size_t(std::max(length, 0)));
}

}  // namespace

std::vector<std::vector<std::string>> phraseWordRuns(
    const std::vector<std::string>& phrases,
    const std::function<bool(const std::string&)>& isKnown) {
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> run;
  auto endRun = [&] {
    if (!run.empty()) runs.push_back(std::move(run));
    run.clear();
  };
  for (const auto& phrase : phrases) {
    for (const auto& token : phraseTokens(phrase)) {
      // Checked before any of it reaches the dictionary or the model's text.
      if (holdsControlCharacter(token)) {
        endRun();
        continue;
      }
      const std::string word = heardForm(token);
      if (word.empty()) continue;
      if (isKnown(word)) {
        run.push_back(word);
        continue;
      }
      if (word.find('-') == std::string::npos) {
        endRun();
        continue;
      }
      for (const auto& part : splitAt(word, '-')) {
        const std::string partWord = heardForm(part);
        if (partWord.empty()) continue;
        if (isKnown(partWord)) {
          run.push_back(partWord);
        } else {
          endRun();
        }
      }
    }
    endRun();
  }
  return runs;
}

std::string phraseLanguageModel(const std::vector<std::vector<std::string>>& runs) {
  if (runs.empty()) return {};
  // Words by number, in the order they first come; the sentence marks first. The counts are
  // kept in hashed tables, so a long list costs time in proportion to its words.
  std::vector<std::string_view> words{"<s>", "</s>"};
  constexpr uint32_t kStart = 0;
  constexpr uint32_t kEnd = 1;
  std::unordered_map<std::string_view, uint32_t> numbers;
  std::vector<double> unigramCounts(2, 0.0);
  std::unordered_map<uint64_t, double> bigramCounts;  // history << 32 | word
  double total = 0;
  auto count = [&](uint32_t history, uint32_t word) {
    unigramCounts[word] += 1;
    bigramCounts[uint64_t(history) << 32 | word] += 1;
    total += 1;
  };
  for (const auto& run : runs) {
    uint32_t previous = kStart;
    for (const auto& word : run) {
      const auto [found, added] = numbers.try_emplace(word, uint32_t(words.size()));
      if (added) {
        words.push_back(word);
        unigramCounts.push_back(0);
      }
      count(previous, found->second);
      previous = found->second;
    }
    count(previous, kEnd);
  }

  // Bigrams in the order of their history, then their word: each history's followers together.
  std::vector<std::pair<uint64_t, double>> bigrams(bigramCounts.begin(), bigramCounts.end());
  std::sort(bigrams.begin(), bigrams.end());
  // For each history: its followers' count and the unigram probability they take, then the
  // weight that scales the unigrams of the words not seen after it, so that those take exactly
  // the probability the discount freed.
  std::vector<double> historyCount(words.size(), 0.0);
  std::vector<double> seenUnigrams(words.size(), 0.0);
  std::vector<size_t> followers(words.size(), 0);
  for (const auto& [key, n] : bigrams) {
    const auto history = uint32_t(key >> 32);
    historyCount[history] += n;
    seenUnigrams[history] += unigramCounts[uint32_t(key)] / total;
    followers[history] += 1;
  }

  std::string arpa = "\\data\\\n";
  arpa += "ngram 1=" + std::to_string(words.size()) + "\n";
  arpa += "ngram 2=" + std::to_string(bigrams.size()) + "\n\n\\1-grams:\n";
  for (uint32_t word = 0; word < words.size(); ++word) {
    appendLogProbability(arpa, unigramCounts[word] / total);
    arpa += ' ';
    arpa += words[word];
    if (followers[word] > 0) {
      const double freed = kDiscount * double(followers[word]) / historyCount[word];
      const double unseen = 1.0 - seenUnigrams[word];
      arpa += ' ';
      appendLogProbability(arpa, unseen > 1e-9 ? freed / unseen : 1.0);
    }
    arpa += '\n';
  }
  arpa += "\n\\2-grams:\n";
  for (const auto& [key, n] : bigrams) {
    const auto history = uint32_t(key >> 32);
    appendLogProbability(arpa, (n - kDiscount) / historyCount[history]);
    arpa += ' ';
    arpa += words[history];
    arpa += ' ';
    arpa += words[uint32_t(key)];
    arpa += '\n';
  }
  arpa += "\n\\end\\\n";
  return arpa;
}

ngram_model_t* readArpa(std::string text, cmd_ln_t* config, logmath_t* lmath) {
  const int fd = ::memfd_create("nelo-phrases", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  for (size_t written = 0; written < text.size();) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) {
      ::close(fd);
      return nullptr;
    }
    written += size_t(n);
  }
  std::string().swap(text);
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  ngram_model_t* model = ngram_model_read(config, path.c_str(), NGRAM_ARPA, lmath);
  ::close(fd);
  return model;
}

}  // namespace nelo
