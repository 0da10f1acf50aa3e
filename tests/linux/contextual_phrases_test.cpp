// Contextual phrases: how they become a language model, and that both recogniser interfaces
// hear their words where the general model alone does not.
#include <gtest/gtest.h>
#include <sphinxbase/err.h>
#include <sphinxbase/ngram_model.h>

#include <future>
#include <set>

#include "dictate_samples.h"
#include "model_fixtures.h"
#include "platform/linux/pocketsphinx/dictionary_words.h"
#include "platform/linux/pocketsphinx/phrase_language_model.h"
#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"
#include "recordings.h"
#include "word_error_rate.h"

namespace nelo {
namespace {

using namespace nelo::test;
using Runs = std::vector<std::vector<std::string>>;
using namespace std::string_literals;

TEST(PhraseWordRuns, SpellPhrasesAsTheDictionaryDoesAndSkipWordsItLacks) {
  const std::set<std::string> dictionary{"siobhan",  "dashwood", "dr",  "o'brien", "kenji",
                                         "nakamura", "jean",     "luc", "picard",  "well-known",
                                         "quoted",   "words",    "go",  "forward"};
  const auto isKnown = [&](const std::string& word) { return dictionary.count(word) > 0; };
  const struct {
    const char* name;
    std::vector<std::string> phrases;
    Runs runs;
  } cases[] = {
      {"a name", {"Siobhan Dashwood"}, {{"siobhan", "dashwood"}}},
      {"punctuation around words, an apostrophe inside one", {"Dr. O'Brien,"}, {{"dr", "o'brien"}}},
      {"quotes are not part of a word", {"'quoted' \"words\""}, {{"quoted", "words"}}},
      {"nor quotes within other punctuation", {"('quoted'.) '.words"}, {{"quoted", "words"}}},
      {"an unknown word ends the run", {"Kenji Okafor Nakamura"}, {{"kenji"}, {"nakamura"}}},
      {"an unknown hyphenated word is tried as its parts",
       {"Jean-Luc Picard"},
       {{"jean", "luc", "picard"}}},
      {"a known hyphenated word stays whole", {"well-known"}, {{"well-known"}}},
      {"each phrase is a run of its own",
       {"go forward", "Dashwood"},
       {{"go", "forward"}, {"dashwood"}}},
      {"white space of any kind", {"\tgo\n  forward "}, {{"go", "forward"}}},
      {"nothing known", {"Okafor", "SharePoint", "Straße", "", "  ", "!!!", "--"}, {}},
      // A NUL would end the word early for the dictionary ("go") and then reach the model.
      {"a control character makes a word unknown",
       {"go\0forward"s, "Dashwood\x01", "go \x7F forward", "go \xC2\x9F forward"},
       {{"go"}, {"forward"}, {"go"}, {"forward"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(phraseWordRuns(c.phrases, isKnown), c.runs);
  }
}

// Which of the phrases' words the dictionary holds is read from its file beside the decoder's own
// load, and must agree with the decoder's look-up: exact, every line's first field (words longer
// than anyone says aside).
TEST(WordsInDictionary, FindsTheWordsTheDecodersLookUpFinds) {
  TempDir dir;
  const auto dictionary = dir.path() / "words.dict";
  writeFile(dictionary, "hello HH AH L OW\nhello(2) HH EH L OW\nNASA N AE S AH\n" +
                            std::string(1000, 'x') +
                            " EH K S\ntab\tT AE B\r\n\n  spaced S\nlast L");
  const std::unordered_set<std::string> wanted{
      "hello", "nasa", "NASA", "tab", "last", std::string(1000, 'x'), "spaced", "L", "missing"};
  EXPECT_EQ(wordsInDictionary(dictionary, wanted),
            (std::unordered_set<std::string>{"hello", "NASA", "tab", "spaced", "last"}));
  EXPECT_TRUE(wordsInDictionary(dir.path() / "none.dict", wanted).empty());
}

// The model's probability of each word after a history, summed over its vocabulary.
double totalProbabilityAfter(ngram_model_t* model, logmath_t* lmath, const char* history,
                             const std::vector<std::string>& vocabulary) {
  double total = 0;
  for (const auto& word : vocabulary) {
    // The library answers in its own log scale, so each value is turned back into a plain
    // probability before adding. The null pointer ends the variable list of history words.
    total += logmath_exp(lmath, ngram_probv(model, word.c_str(), history, nullptr));
  }
  return total;
}

// An ARPA model lists some word pairs and backs off to single words for the rest. The two shares
// must add up to 1 for each history, so a wrong back-off weight shows here as a sum off 1.
TEST(PhraseLanguageModel, GivesEveryHistoryAProperDistribution) {
  err_set_logfp(nullptr);
  // The runs cover a pair, a word that both follows another and stands alone, and a word that
  // comes back: "go" is followed once by "forward" and once by the end of its run.
  const Runs runs{{"siobhan", "dashwood"}, {"dashwood"}, {"go", "forward", "go"}};
  const std::string arpa = phraseLanguageModel(runs);
  TempDir dir;
  // The model is read by path, so the text goes through a file in a temporary folder.
  writeFile(dir.path() / "phrases.arpa", arpa);
  // Log values are whole powers of this base, so each probability is slightly rounded; the sums
  // below are compared within 0.001 for that reason.
  logmath_t* lmath = logmath_init(1.0001, 0, 0);
  ngram_model_t* model =
      ngram_model_read(nullptr, (dir.path() / "phrases.arpa").c_str(), NGRAM_ARPA, lmath);
  ASSERT_NE(model, nullptr) << arpa;

  // The end marker is a possible next word and takes its share of the total. The start marker is
  // never predicted, so it appears only among the histories.
  const std::vector<std::string> vocabulary{"siobhan", "dashwood", "go", "forward", "</s>"};
  for (const char* history : {"<s>", "siobhan", "dashwood", "go", "forward"}) {
    SCOPED_TRACE(history);
    EXPECT_NEAR(totalProbabilityAfter(model, lmath, history, vocabulary), 1.0, 1e-3) << arpa;
  }
  // A phrase's second word is likelier after its first than on its own.
  EXPECT_GT(ngram_probv(model, "dashwood", "siobhan", nullptr),
            ngram_probv(model, "dashwood", nullptr));
  // These are C objects with no destructor, so both are released by hand.
  ngram_model_free(model);
  logmath_free(lmath);

  EXPECT_EQ(phraseLanguageModel({}), "");
}

TEST(ContextualPhrases, BothInterfacesHearWordsThatOnlyThePhrasesMakeLikely) {
  // LibriVox sentences in which the general model alone mishears a word.
  const struct {
    const char* file;
    std::vector<std::string> phrases;
    const char* heard;
  } cases[] = {
      {"librivox/sense_and_sensibility_01_austen_64kb-0870.wav", {"prudently"}, "prudently"},
      {"librivox/sense_and_sensibility_01_austen_64kb-0890.wav", {"Ill disposed"}, "ill disposed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto samples = readSamples(c.file);
    // Both entries must have the same type to share this list, so the two functions need identical
    // signatures.
    for (const auto& [name, dictate] : {std::pair{"transcriber", &transcribeSamples},
                                        std::pair{"recogniser", &recogniseSamples}}) {
      SCOPED_TRACE(name);
      // All three arguments are spelled out because default arguments do not apply through a
      // function pointer.
      const std::string without = dictate(samples, {}, {});
      const std::string with = dictate(samples, c.phrases, {});
      // The run without phrases must miss the words; otherwise finding them in the second run
      // would not show that the phrases made the difference.
      EXPECT_EQ(without.find(c.heard), std::string::npos) << without;
      EXPECT_NE(with.find(c.heard), std::string::npos) << with;
    }
  }
}

TEST(ContextualPhrases, ArriveBeforeTheDecodingStartsOrAreRefused) {
  const auto speech =
      makePocketSphinxTranscription({kSystemModels, std::nullopt}, AnalyzerSettings{});
  const auto transcriber = speech->makeTranscriber(Locale{"en-US"}, {.volatileResults = true});
  const auto analyzer = speech->makeAnalyzer({transcriber});
  const auto stream = std::make_shared<AnalyzerInputStream>();
  ASSERT_EQ(analyzer->start(stream), std::nullopt);
  feed(*stream, readSamples(kGoForward.file));
  // A result means the decoder runs, with the phrases it was built with.
  auto first = std::async(std::launch::async, [&] { return transcriber->results()->next(); });
  // Waiting for a result can block, so it runs on another thread and a decoder that never answers
  // fails the test at this bound.
  ASSERT_EQ(first.wait_for(kHangBound), std::future_status::ready);
  EXPECT_EQ(first.get().kind, TranscriptionStep::Kind::result);
  // The order matters: the first result has already arrived, so this call surely comes after
  // decoding began and must return an error.
  const auto refused = analyzer->setContext({{{AnalysisContext::general, {"meters"}}}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->localizedDescription,
            "contextual phrases apply only from the start of the analysis");
  // Just one result was read, so the analysis is cancelled instead of being followed to its end.
  analyzer->cancelAndFinishNow();
}

}  // namespace
}  // namespace nelo
