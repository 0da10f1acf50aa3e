// Spoken punctuation: its words are in the dictionary as the decoder writes them, and both
// recogniser interfaces hear them where the general language model alone does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "dictate_samples.h"
#include "model_fixtures.h"
#include "platform/linux/pocketsphinx/phrase_language_model.h"
#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"
#include "platform/linux/pocketsphinx/spoken_punctuation_phrases.h"
#include "recordings.h"

namespace nelo {
namespace {

using namespace nelo::test;

std::set<std::string> debianDictionaryWords() {
  std::set<std::string> words;
  std::ifstream in(kDebianEnglish / "cmudict-en-us.dict");
  for (std::string line; std::getline(in, line);) {
    const std::string word = line.substr(0, line.find(' '));
    words.insert(word.substr(0, word.find('(')));  // "read(2)" is another way to say "read"
  }
  return words;
}

TEST(SpokenPunctuation, EachPhraseIsOneRunOfWordsTheDictionaryKnows) {
  // A word the dictionary lacks would be skipped without a word, and never heard.
  const auto dictionary = debianDictionaryWords();
  ASSERT_GT(dictionary.size(), 100000u);
  const auto isKnown = [&](const std::string& word) { return dictionary.count(word) > 0; };
  for (const auto& phrase : spokenPunctuationPhrases("en-US")) {
    SCOPED_TRACE(phrase);
    const auto runs = phraseWordRuns({phrase}, isKnown);
    ASSERT_EQ(runs.size(), 1u);
    std::string joined;
    for (const auto& word : runs.front()) joined += (joined.empty() ? "" : " ") + word;
    EXPECT_EQ(joined, phrase);
  }
}

// Speech synthesised by flite (Debian package flite), as 16 kHz samples after a short pause.
std::vector<int16_t> synthesise(const std::string& voice, const std::string& text) {
  TempDir dir;
  const auto file = dir.path() / "speech.wav";
  const std::string command =
      "flite -voice " + voice + " -t '" + text + "' -o '" + file.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<int16_t> samples = silence(0.3);
  const auto speech = readSamples(file);
  samples.insert(samples.end(), speech.begin(), speech.end());
  return samples;
}

TEST(SpokenPunctuation, BothInterfacesHearItWhereTheGeneralModelAloneDoesNot) {
  // Sentences in which the general model alone mishears the punctuation words.
  const struct {
    const char* voice;
    const char* said;
    const char* heard;
  } cases[] = {
      {"awb", "note to self colon buy milk comma eggs and bread period", "colon"},
      {"kal16", "sales grew last quarter semicolon costs stayed flat period", "semi-colon"},
  };
  AnalyzerSettings without;
  without.decoder.spokenPunctuation = std::vector<std::string>{};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const auto samples = synthesise(c.voice, c.said);
    for (const auto& [name, dictate] : {std::pair{"transcriber", &transcribeSamples},
                                        std::pair{"recogniser", &recogniseSamples}}) {
      SCOPED_TRACE(name);
      const std::string plain = dictate(samples, {}, without);
      const std::string favoured = dictate(samples, {}, AnalyzerSettings{});
      EXPECT_EQ(plain.find(c.heard), std::string::npos) << plain;
      EXPECT_NE(favoured.find(c.heard), std::string::npos) << favoured;
    }
  }
}

}  // namespace
}  // namespace nelo
