/*
 * Turns contextual phrases into runs of known words, and those runs into the text of a small
 * bigram model. The model is made by counting words and adjacent pairs, with each run placed
 * between a start and an end mark. A fixed discount is taken from every seen pair, and back-off
 * weights hand the freed probability to the words not seen after that history. The counts live in
 * ordered maps, so the same runs give the same text.
 */
#include "platform/linux/pocketsphinx/phrase_language_model.h"

#include <cmath>
#include <cstdio>
#include <map>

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

std::string logProbability(double probability) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", probability > 0 ? std::log10(probability) : -99.0);
  return text;
}

}  // namespace

std::vector<std::vector<std::string>> phraseWordRuns(
    const std::vector<std::string>& phrases,
    const std::function<bool(const std::string&)>& isKnown) {
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> run;
  auto endRun = [&] {
    if (!run.empty()) runs.push_back(std::move(run));
    // A moved-from vector has no specified content, so it is cleared before reuse.
    run.clear();
  };
  for (const auto& phrase : phrases) {
    for (const auto& token : phraseTokens(phrase)) {
      const std::string word = heardForm(token);
      if (word.empty()) continue;
      if (isKnown(word)) {
        run.push_back(word);
        continue;
      }
      // With "x" unknown, "alpha x beta" gives the runs [alpha] and [beta], never the pair "alpha
      // beta".
      if (word.find('-') == std::string::npos) {
        endRun();
        continue;
      }
      // Known parts join the current run, so they also pair with the words around the hyphenated
      // one; an unknown part splits the run at its place.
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
    // Words of different phrases never form a pair.
    endRun();
  }
  return runs;
}

std::string phraseLanguageModel(const std::vector<std::vector<std::string>>& runs) {
  if (runs.empty()) return {};
  static const std::string kStart = "<s>";
  static const std::string kEnd = "</s>";

  std::map<std::string, double> unigramCounts;
  std::map<std::string, std::map<std::string, double>> bigramCounts;  // by history
  double total = 0;
  for (const auto& run : runs) {
    std::string previous = kStart;
    for (const auto& word : run) {
      unigramCounts[word] += 1;
      bigramCounts[previous][word] += 1;
      previous = word;
      total += 1;
    }
    // The end mark is counted because it is predicted like a word; the start mark is only ever a
    // history. The runs [a b] and [a] give a total of 5, and "a" a unigram probability of 2/5.
    unigramCounts[kEnd] += 1;
    bigramCounts[previous][kEnd] += 1;
    total += 1;
  }
  auto unigram = [&](const std::string& word) {
    const auto found = unigramCounts.find(word);
    return found == unigramCounts.end() ? 0.0 : found->second / total;
  };

  // The weight that scales the unigrams of the words not seen after a history, so that they
  // take exactly the probability the discount freed.
  std::map<std::string, double> backoff;
  size_t bigramTotal = 0;
  for (const auto& [history, next] : bigramCounts) {
    double count = 0;
    double seenUnigrams = 0;
    for (const auto& [word, n] : next) {
      count += n;
      seenUnigrams += unigram(word);
    }
    // For the runs [a b] and [a], history "a" has two followers seen once each: freed is 0.5 * 2 /
    // 2 = 0.5. Their unigrams sum to 1/5 + 2/5 = 0.6, so the weight is 0.5 / 0.4 = 1.25.
    const double freed = kDiscount * double(next.size()) / count;
    const double unseen = 1.0 - seenUnigrams;
    // When every word has followed this history nothing is left to share, and the division would
    // be by zero or a rounding remnant.
    backoff[history] = unseen > 1e-9 ? freed / unseen : 1.0;
    bigramTotal += next.size();
  }

  std::string arpa = "\\data\\\n";
  // The extra one is the start mark, which has a line below but no count.
  arpa += "ngram 1=" + std::to_string(unigramCounts.size() + 1) + "\n";
  arpa += "ngram 2=" + std::to_string(bigramTotal) + "\n\n\\1-grams:\n";
  auto unigramLine = [&](const std::string& word, double probability) {
    arpa += logProbability(probability) + " " + word;
    // The end mark is never a history, so its line carries no back-off weight.
    if (const auto found = backoff.find(word); found != backoff.end()) {
      arpa += " " + logProbability(found->second);
    }
    arpa += "\n";
  };
  // Never predicted, but it needs a line to hold its back-off weight.
  unigramLine(kStart, 0);
  for (const auto& [word, count] : unigramCounts) unigramLine(word, count / total);
  arpa += "\n\\2-grams:\n";
  for (const auto& [history, next] : bigramCounts) {
    double count = 0;
    for (const auto& entry : next) count += entry.second;
    for (const auto& [word, n] : next) {
      // Each stored count is at least 1, so the discounted value stays positive.
      arpa += logProbability((n - kDiscount) / count) + " " + history + " " + word + "\n";
    }
  }
  arpa += "\n\\end\\\n";
  return arpa;
}

}  // namespace nelo
