#pragma once

#include <functional>
#include <string>
#include <vector>

// PocketSphinx's C types, kept out of every file that does not call it.
struct cmd_ln_s;
struct logmath_s;
struct ngram_model_s;

namespace nelo {

// The words of contextual phrases as a pronunciation dictionary spells them: lower case, without
// the punctuation around them ("Dr. O'Brien," gives "dr" and "o'brien"; a hyphenated word that
// the dictionary lacks is tried as its parts). A word for which isKnown is false is skipped, since
// the decoder cannot recognise a word it has no pronunciation for; it also ends the run of words
// that stood together, so that no word pair appears that the phrase does not hold. Returns the
// runs in the phrases' order.
std::vector<std::vector<std::string>> phraseWordRuns(
    const std::vector<std::string>& phrases,
    const std::function<bool(const std::string&)>& isKnown);

// A bigram language model in ARPA text form in which each run is a sentence: the phrase words
// become likely on their own, and a phrase's next word likelier still after its first. Bigrams
// are discounted and back off to the unigrams, so every history gives a proper distribution over
// the runs' words and the sentence end. Empty for no runs.
std::string phraseLanguageModel(const std::vector<std::vector<std::string>>& runs);

// Reads a language model from ARPA text with the decoder's log tables; null when the text is
// not one. The library reads models only from files: an anonymous in-memory file serves, and
// leaves nothing behind. The text is freed once written there, before the library builds its
// own copy, so a large model is not held twice.
ngram_model_s* readArpa(std::string text, cmd_ln_s* config, logmath_s* lmath);

}  // namespace nelo
