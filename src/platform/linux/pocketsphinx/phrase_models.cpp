/*
 * Turns phrase lists and an optional learned model into weighted language models, with
 * pronunciations for words the dictionary lacks. It first gathers the words in question, then
 * settles which of them can be pronounced, and last builds the models. The set of known words
 * links these steps, so it must be complete before phrases are cut into runs.
 */
#include "platform/linux/pocketsphinx/phrase_models.h"

#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "platform/linux/pocketsphinx/dictionary_words.h"
#include "platform/linux/pocketsphinx/letter_to_sound.h"
#include "platform/linux/pocketsphinx/phrase_language_model.h"
#include "storage/learned_model.h"

namespace nelo {

namespace {

// The words of an ARPA text's unigrams, the sentence marks and the unknown word aside. The text
// has been checked (decodeLearnedModel), so each line holds a probability and a word.
std::vector<std::string> unigramWords(std::string_view arpa) {
  std::vector<std::string> words;
  const size_t start = arpa.find("\n\\1-grams:\n");
  if (start == std::string_view::npos) return words;
  // The marker is 11 characters long with both its line breaks, so this is the start of the first
  // entry. The section ends at the first empty line.
  size_t at = start + 11;
  while (at < arpa.size() && arpa[at] != '\n') {
    // Without a final line break find gives npos; min turns that into the text's end, and the step
    // past it ends the loop.
    const size_t end = std::min(arpa.find('\n', at), arpa.size());
    const std::string_view line = arpa.substr(at, end - at);
    const size_t wordStart = line.find_first_of(" \t");
    if (wordStart != std::string_view::npos) {
      // In "-1.2 stella -0.3" wordStart is 4, and the word is cut at the next blank, which leaves
      // "stella". A line without a back-off weight has no such blank and keeps its whole rest.
      std::string_view word = line.substr(line.find_first_not_of(" \t", wordStart));
      word = word.substr(0, word.find_first_of(" \t"));
      if (word != "<s>" && word != "</s>" && word != "<unk>") words.emplace_back(word);
    }
    at = end + 1;
  }
  return words;
}

}  // namespace

void LogMathFree::operator()(logmath_s* tables) const {
  logmath_free(tables);
}

AddedModels readAddedModels(const ModelAdditions& additions, const LanguageWeights& weights,
                            logmath_t* logMath) {
  AddedModels added;
  std::optional<LearnedModel> learned;
  if (additions.learnedModel) {
    auto read = readLearnedModel(*additions.learnedModel, additions.languageTag);
    if (!read.ok()) {
      added.learnedNote = read.error().localizedDescription + " (" +
                          additions.learnedModel->string() + "); dictating without it";
    } else {
      learned = std::move(read.value());
    }
  }

  // Every word a list or the learned model could ask the dictionary about, then those it holds,
  // in one read; the rest are pronounced by rule where the rules can.
  std::unordered_set<std::string> asked;
  // The callback notes the word and refuses it, so a hyphenated word is asked about whole and then
  // by its parts: "re-send" records "re-send", "re" and "send". The runs themselves are of no use
  // here.
  for (const auto& phrases : additions.phraseLists) {
    (void)phraseWordRuns(phrases, [&asked](const std::string& word) {
      asked.insert(word);
      return false;
    });
  }
  if (learned) {
    for (auto& word : unigramWords(learned->arpa)) asked.insert(std::move(word));
  }
  auto known = wordsInDictionary(additions.dictionary, asked);
  // Words pronounced by rule join `known`, so the phrase runs below accept them like dictionary
  // words; a word with neither stays out and ends its run.
  for (const auto& word : asked) {
    if (known.count(word)) continue;
    if (auto phones = letterToSound(additions.languageTag, word)) {
      added.pronunciations.emplace_back(word, std::move(*phones));
      known.insert(word);
    }
  }
  // Without log tables no model can be read, but the pronunciations found so far are still
  // returned.
  if (known.empty() || !logMath) return added;

  const auto weighted = [&weights](ngram_model_t* model) {
    if (model) ngram_model_apply_weights(model, weights.languageWeight, weights.insertionPenalty);
    return model;
  };
  if (learned) {
    // The text is moved away here, so its words had to be collected before. The spellings are
    // handed over only if the model was read.
    added.learned = weighted(readArpa(std::move(learned->arpa), nullptr, logMath));
    if (added.learned) {
      added.spellings = std::move(learned->spellings);
    } else {
      added.learnedNote = "the learned language model could not be read (" +
                          additions.learnedModel->string() + "); dictating without it";
    }
    learned.reset();
  }
  for (const auto& phrases : additions.phraseLists) {
    const auto runs = phraseWordRuns(
        phrases, [&known](const std::string& word) { return known.count(word) > 0; });
    if (runs.empty()) continue;
    // A list whose model cannot be read is skipped, as is one without runs, so positions in
    // phraseModels need not match those in phraseLists.
    if (ngram_model_t* model = weighted(readArpa(phraseLanguageModel(runs), nullptr, logMath))) {
      added.phraseModels.push_back(model);
    }
  }
  return added;
}

}  // namespace nelo
