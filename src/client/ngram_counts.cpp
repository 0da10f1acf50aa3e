#include "client/ngram_counts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace nelo::client {

namespace {

constexpr uint32_t kStart = 0;
constexpr uint32_t kEnd = 1;
constexpr int kBits = 21;
constexpr uint32_t kMostWords = (1u << kBits) - 1;
constexpr uint64_t kMask = kMostWords;

uint64_t pack(uint32_t a, uint32_t b) {
  return uint64_t(a) << kBits | b;
}
uint64_t pack(uint32_t a, uint32_t b, uint32_t c) {
  return (uint64_t(a) << kBits | b) << kBits | c;
}

// The three discounts of modified Kneser-Ney for one order, from how many n-grams were seen
// once, twice, three and four times; sensible ones where a small text leaves those counts empty.
std::array<double, 3> discounts(const std::array<size_t, 4>& n) {
  std::array<double, 3> d{0.5, 1.0, 1.5};
  if (n[0] == 0 || n[1] == 0) return d;
  const double y = double(n[0]) / double(n[0] + 2 * n[1]);
  const double estimated[3] = {
      1 - 2 * y * double(n[1]) / double(n[0]),
      n[2] ? 2 - 3 * y * double(n[2]) / double(n[1]) : d[1],
      n[2] && n[3] ? 3 - 4 * y * double(n[3]) / double(n[2]) : d[2],
  };
  for (int k = 0; k < 3; ++k) {
    if (estimated[k] > 0 && estimated[k] < k + 1) d[size_t(k)] = estimated[k];
  }
  return d;
}

double discount(const std::array<double, 3>& d, uint32_t count) {
  return d[std::min<uint32_t>(count, 3) - 1];
}

void appendLog(std::string& out, double probability) {
  char text[32];
  const int length =
      std::snprintf(text, sizeof text, "%.6f", probability > 0 ? std::log10(probability) : -99.0);
  out.append(text, size_t(std::max(length, 0)));
}

// What a history's followers add up to: their counts, and how many were seen once, twice, and
// three times or more.
struct History {
  double total = 0;
  std::array<double, 3> byCount{0, 0, 0};
  double keptHigher = 0;  // the probability the kept n-grams of this history take
  double keptLower = 0;   // ... and the lower order gives their last words
};

template <class Map>
std::array<size_t, 4> countsOfCounts(const Map& counts) {
  std::array<size_t, 4> n{0, 0, 0, 0};
  for (const auto& [key, count] : counts) {
    if (count >= 1 && count <= 4) ++n[count - 1];
  }
  return n;
}

}  // namespace

uint32_t NgramCounts::id(std::string_view word) {
  const auto found = ids_.find(std::string(word));
  if (found != ids_.end()) return found->second;
  if (names_.size() >= kMostWords) return kMostWords;
  const auto added = uint32_t(names_.size());
  names_.emplace_back(word);
  unigrams_.push_back(0);
  ids_.emplace(std::string(word), added);
  return added;
}

void NgramCounts::add(const std::vector<std::string>& words) {
  uint32_t before = kStart;
  uint32_t last = kStart;
  bool two = false;  // `before` holds a word of this sentence or its start
  auto count = [&](uint32_t word) {
    ++bigrams_[pack(last, word)];
    if (two) ++trigrams_[pack(before, last, word)];
    ++unigrams_[word];
    before = last;
    last = word;
    two = true;
  };
  size_t counted = 0;
  for (const auto& word : words) {
    const uint32_t number = id(word);
    if (number == kMostWords) break;  // a text of more words than any user writes
    count(number);
    ++counted;
  }
  if (counted == 0) return;
  count(kEnd);
  ++sentences_;
  tokens_ += counted;
}

std::string NgramCounts::arpa(Smoothing smoothing, uint32_t leastTrigramCount) const {
  if (tokens_ == 0) return {};
  const bool kneserNey = smoothing == Smoothing::kneserNey;
  // Kneser-Ney's lower orders count the words a word follows, not how often it comes: a word
  // seen often but always after the same one is no likelier after another. Witten-Bell's count
  // how often.
  std::unordered_map<uint64_t, uint32_t> bigramCounts;
  std::vector<double> unigramCounts(names_.size(), 0.0);
  if (kneserNey) {
    for (const auto& [key, count] : trigrams_) ++bigramCounts[key & ((kMask << kBits) | kMask)];
    for (const auto& [key, count] : bigrams_) {
      if ((key >> kBits) == kStart) bigramCounts[key] = count;
    }
    for (const auto& [key, count] : bigrams_) unigramCounts[key & kMask] += 1;
  } else {
    bigramCounts = bigrams_;
    for (size_t word = 1; word < names_.size(); ++word) unigramCounts[word] = unigrams_[word];
  }
  double unigramTotal = 0;
  for (const double count : unigramCounts) unigramTotal += count;
  std::vector<double> unigram(names_.size(), 0.0);
  for (size_t word = 1; word < names_.size(); ++word) {
    unigram[word] = unigramCounts[word] / unigramTotal;
  }

  const auto bigramDiscounts = discounts(countsOfCounts(bigramCounts));
  const auto trigramDiscounts = discounts(countsOfCounts(trigrams_));
  // A seen n-gram's probability: its own share of its history's count, and the share the
  // history leaves to the order below, times that order's probability.
  const auto smoothed = [kneserNey](const std::array<double, 3>& d, const History& history,
                                    double count, double lower) {
    if (kneserNey) {
      const double freed =
          d[0] * history.byCount[0] + d[1] * history.byCount[1] + d[2] * history.byCount[2];
      const double own = count > 0 ? std::max(count - discount(d, uint32_t(count)), 0.0) : 0.0;
      return (own + freed * lower) / history.total;
    }
    // Witten-Bell: the order below gets as much as the history has had different followers.
    const double followers = history.byCount[0] + history.byCount[1] + history.byCount[2];
    return (count + followers * lower) / (history.total + followers);
  };

  std::unordered_map<uint32_t, History> bigramHistories;
  for (const auto& [key, count] : bigramCounts) {
    History& history = bigramHistories[uint32_t(key >> kBits)];
    history.total += count;
    history.byCount[std::min<uint32_t>(count, 3) - 1] += 1;
  }
  const auto bigramProbability = [&](uint32_t b, uint32_t c) {
    const auto found = bigramHistories.find(b);
    if (found == bigramHistories.end()) return unigram[c];
    const auto seen = bigramCounts.find(pack(b, c));
    const double count = seen == bigramCounts.end() ? 0.0 : double(seen->second);
    return smoothed(bigramDiscounts, found->second, count, unigram[c]);
  };

  std::unordered_map<uint64_t, History> trigramHistories;
  for (const auto& [key, count] : trigrams_) {
    History& history = trigramHistories[key >> kBits];
    history.total += count;
    history.byCount[std::min<uint32_t>(count, 3) - 1] += 1;
  }
  std::vector<std::pair<uint64_t, double>> trigrams;
  for (const auto& [key, count] : trigrams_) {
    if (count < leastTrigramCount) continue;
    const auto b = uint32_t((key >> kBits) & kMask);
    const auto c = uint32_t(key & kMask);
    History& history = trigramHistories[key >> kBits];
    const double lower = bigramProbability(b, c);
    const double p = smoothed(trigramDiscounts, history, count, lower);
    history.keptHigher += p;
    history.keptLower += lower;
    trigrams.emplace_back(key, p);
  }

  std::vector<std::pair<uint64_t, double>> bigrams;
  for (const auto& [key, count] : bigramCounts) {
    const auto b = uint32_t(key >> kBits);
    const auto c = uint32_t(key & kMask);
    const double probability = bigramProbability(b, c);
    History& history = bigramHistories[b];
    history.keptHigher += probability;
    history.keptLower += unigram[c];
    bigrams.emplace_back(key, probability);
  }
  // The weight that gives the words not kept after a history exactly the probability the kept
  // ones leave.
  const auto backoff = [](const History& history) {
    const double left = 1.0 - history.keptHigher;
    const double lowerLeft = 1.0 - history.keptLower;
    return left > 1e-12 && lowerLeft > 1e-12 ? left / lowerLeft : 1.0;
  };
  std::sort(bigrams.begin(), bigrams.end());
  std::sort(trigrams.begin(), trigrams.end());

  std::string out = "\\data\\\nngram 1=" + std::to_string(names_.size()) +
                    "\nngram 2=" + std::to_string(bigrams.size()) + "\n";
  if (!trigrams.empty()) out += "ngram 3=" + std::to_string(trigrams.size()) + "\n";
  out += "\n\\1-grams:\n";
  for (uint32_t word = 0; word < names_.size(); ++word) {
    appendLog(out, word == kStart ? 0.0 : unigram[word]);
    out += ' ';
    out += names_[word];
    if (const auto found = bigramHistories.find(word); found != bigramHistories.end()) {
      out += ' ';
      appendLog(out, backoff(found->second));
    }
    out += '\n';
  }
  out += "\n\\2-grams:\n";
  for (const auto& [key, probability] : bigrams) {
    appendLog(out, probability);
    out += ' ';
    out += names_[key >> kBits];
    out += ' ';
    out += names_[key & kMask];
    if (!trigrams.empty()) {
      if (const auto found = trigramHistories.find(key);
          found != trigramHistories.end() && found->second.keptHigher > 0) {
        out += ' ';
        appendLog(out, backoff(found->second));
      }
    }
    out += '\n';
  }
  if (!trigrams.empty()) {
    out += "\n\\3-grams:\n";
    for (const auto& [key, probability] : trigrams) {
      appendLog(out, probability);
      out += ' ';
      out += names_[key >> (2 * kBits)];
      out += ' ';
      out += names_[(key >> kBits) & kMask];
      out += ' ';
      out += names_[key & kMask];
      out += '\n';
    }
  }
  out += "\n\\end\\\n";
  return out;
}

}  // namespace nelo::client
