// Words no pronunciation dictionary holds, from the host's phrases and from what the user's
// writing taught: both interfaces hear them and write them as they were written; a learned
// model that cannot serve is left out with a note, and the dictation goes on as without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include "client/ngram_counts.h"
#include "dictate_samples.h"
#include "model_fixtures.h"
#include "platform/linux/pocketsphinx/letter_to_sound.h"
#include "platform/linux/pocketsphinx/phrase_language_model.h"
#include "recordings.h"
#include "storage/learned_model.h"
#include "support/scoped_environment.h"

namespace nelo {
namespace {

using namespace nelo::test;

// flite's rms voice: "ask okafor to deploy grafana on kubernetes", three words no dictionary of
// Debian's model holds.
const char* const kOkafor = NELO_SOURCE_DIR "/tests/data/okafor-grafana-kubernetes.wav";

std::vector<int16_t> pausedSamples(const std::filesystem::path& file) {
  std::vector<int16_t> samples = silence(0.3);
  const auto speech = readSamples(file);
  samples.insert(samples.end(), speech.begin(), speech.end());
  return samples;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

AnalyzerSettings formatted(bool learnedModel = false) {
  AnalyzerSettings settings;
  settings.formatText = true;
  settings.learnedModel = learnedModel;
  return settings;
}

// The learned model as PocketSphinx reads it: after every history of one or two words, seen or
// not, its words and the sentence end take all the probability there is, under either smoothing;
// and what was written often is likelier than what was written once.
TEST(LearnedModelCounts, EveryHistoryGivesAProperDistribution) {
  client::NgramCounts counts;
  const std::vector<std::vector<std::string>> sentences = {
      {"deploy", "grafana", "on", "kubernetes"},
      {"deploy", "grafana", "on", "kubernetes"},
      {"deploy", "it", "on", "kubernetes"},
      {"we", "deploy", "grafana"},
      {"kubernetes"},
      {"on", "call", "we", "deploy", "it"},
  };
  for (const auto& sentence : sentences) counts.add(sentence);
  EXPECT_EQ(counts.sentences(), 6u);
  EXPECT_EQ(counts.words(), 21u);
  EXPECT_EQ(counts.vocabulary(), 7u);
  const std::vector<std::string> vocabulary{"deploy", "grafana", "on",   "kubernetes",
                                            "it",     "we",      "call", "</s>"};
  err_set_logfp(nullptr);
  logmath_t* lmath = logmath_init(1.0001, 0, 0);
  using Smoothing = client::NgramCounts::Smoothing;
  // Each smoothing, and the triples seen once left out, as a large text's model leaves them.
  for (const auto& [smoothing, leastTrigramCount] :
       {std::pair{Smoothing::wittenBell, 1u}, std::pair{Smoothing::kneserNey, 1u},
        std::pair{Smoothing::wittenBell, 2u}}) {
    SCOPED_TRACE(leastTrigramCount);
    TempDir dir;
    writeFile(dir.path() / "learned.arpa", counts.arpa(smoothing, leastTrigramCount));
    ngram_model_t* model =
        ngram_model_read(nullptr, (dir.path() / "learned.arpa").c_str(), NGRAM_ARPA, lmath);
    ASSERT_NE(model, nullptr);
    const auto total = [&](std::vector<const char*> history) {
      double sum = 0;
      for (const auto& word : vocabulary) {
        std::vector<const char*> words{word.c_str()};
        words.insert(words.end(), history.begin(), history.end());
        sum += logmath_exp(lmath, ngram_prob(model, words.data(), int32(words.size())));
      }
      return sum;
    };
    // Histories newest word first, as PocketSphinx takes them.
    for (const auto& history : std::vector<std::vector<const char*>>{{},
                                                                     {"<s>"},
                                                                     {"deploy"},
                                                                     {"grafana", "deploy"},
                                                                     {"on", "grafana"},
                                                                     {"kubernetes", "on"},
                                                                     {"it", "deploy"},
                                                                     {"call", "on"},
                                                                     {"we", "kubernetes"}}) {
      EXPECT_NEAR(total(history), 1.0, 1e-3) << (history.empty() ? "" : history[0]);
    }
    const auto after = [&](const char* word, const char* last, const char* before) {
      const char* words[] = {word, last, before};
      return ngram_prob(model, words, 3);
    };
    EXPECT_GT(after("grafana", "deploy", "<s>"), after("it", "deploy", "<s>"));
    ngram_model_free(model);
  }
  logmath_free(lmath);
}

TEST(LetterToSound, PronouncesInTheModelsPhonesOrNotAtAll) {
  EXPECT_EQ(letterToSound("en-US", "kubernetes"), "K AH B ER N IY T S");
  EXPECT_EQ(letterToSound("en", "o'brien"), "AA B R AY AH N");
  // Said as its letters, as people say it.
  EXPECT_EQ(letterToSound("en-US", "svn"), "EH S V IY EH N");
  for (const char* word : {"", "mp3", "straße", "well-known", "Kubernetes", "go\x01"}) {
    EXPECT_EQ(letterToSound("en-US", word), std::nullopt) << word;
  }
  EXPECT_EQ(letterToSound("de-DE", "kubernetes"), std::nullopt);
  EXPECT_EQ(letterToSound("en-US", std::string(65, 'a')), std::nullopt);
}

TEST(ContextualPhrases, WordsNoDictionaryHoldsAreHeardAsTheHostSpellsThem) {
  const auto samples = pausedSamples(kOkafor);
  for (const auto& [name, dictate] :
       {std::pair{"transcriber", &transcribeSamples}, std::pair{"recogniser", &recogniseSamples}}) {
    SCOPED_TRACE(name);
    const std::string without = lower(dictate(samples, {}, formatted()));
    for (const char* word : {"okafor", "grafana", "kubernetes"}) {
      EXPECT_EQ(without.find(word), std::string::npos) << without;
    }
    const std::string with = dictate(samples, {"Okafor", "Grafana", "Kubernetes"}, formatted());
    for (const char* word : {"Okafor", "Grafana", "Kubernetes"}) {
      EXPECT_NE(with.find(word), std::string::npos) << with;
    }
  }
}

TEST(ContextualPhrases, WordsThatHoldAControlCharacterAreSkippedWithoutAnError) {
  const auto samples = pausedSamples(std::filesystem::path(kTestData) / kGoForward.file);
  using namespace std::string_literals;
  const std::vector<std::string> unsayable{"Straße", "mp3", "go\0forward"s, "ten\x1Bmeters",
                                           "\xC2\x9Fmeters"};
  EXPECT_EQ(transcribeSamples(samples, unsayable), "go forward ten meters");
  EXPECT_EQ(recogniseSamples(samples, unsayable), "go forward ten meters");
}

// Points XDG_DATA_HOME at a temporary folder, where the engine looks for the learned model.
class LearnedModelTest : public testing::Test {
 protected:
  void SetUp() override {
    file_ = *learnedModelFile("en-US");
    std::filesystem::create_directories(file_.parent_path());
  }

  // A learned model of these sentences, as nelo-dictate writes one.
  static std::string learnedBytes(const std::vector<std::vector<std::string>>& sentences,
                                  std::vector<std::pair<std::string, std::string>> spellings = {},
                                  const std::string& tag = "en-US") {
    return encodeLearnedModel({tag, std::move(spellings), phraseLanguageModel(sentences)});
  }

  TempDir home_;
  ScopedEnvironment environment_{{{"XDG_DATA_HOME", home_.path().string()}}};
  std::filesystem::path file_;
};

TEST_F(LearnedModelTest, ItsWordsAreHeardAndWrittenAsTheUserWritesThem) {
  writeFile(file_, learnedBytes({{"okafor", "deploys", "grafana", "on", "kubernetes"},
                                 {"we", "deploy", "the", "dashboards", "to", "kubernetes"}},
                                {{"kubernetes", "Kubernetes"}, {"grafana", "Grafana"}}));
  const auto samples = pausedSamples(kOkafor);
  for (const auto& [name, dictate] :
       {std::pair{"transcriber", &transcribeSamples}, std::pair{"recogniser", &recogniseSamples}}) {
    SCOPED_TRACE(name);
    const std::string heard = dictate(samples, {}, formatted(/*learnedModel=*/true));
    EXPECT_NE(heard.find("Grafana on Kubernetes"), std::string::npos) << heard;
    EXPECT_NE(heard.find("okafor"), std::string::npos) << heard;
    // Only where the user turned it on.
    EXPECT_EQ(lower(dictate(samples, {}, formatted())).find("kubernetes"), std::string::npos);
  }
}

TEST_F(LearnedModelTest, OneThatCannotServeIsLeftOutWithANoteAndTheDictationGoesOn) {
  const std::string good = learnedBytes({{"go", "forward", "ten", "meters"}});
  std::string flipped = good;
  flipped[flipped.size() - 30] ^= 0x01;
  const struct {
    const char* what;
    std::optional<std::string> bytes;  // none: no file; empty optional text: a folder there
    const char* note;
  } cases[] = {
      {"none learnt", std::nullopt, ""},
      {"a sound one", good, ""},
      {"a damaged one", flipped, "the learned language model is damaged (its checksum differs)"},
      {"one cut short", good.substr(0, good.size() / 2),
       "the learned language model is damaged (its checksum differs)"},
      {"one for another language", learnedBytes({{"go"}}, {}, "fr-FR"),
       "the learned language model is for fr-FR, not en-US"},
      {"a file of another kind",
       std::string("\x7F"
                   "ELF\x02\x01\x01"),
       "the learned language model is of another kind or version"},
      {"a folder in its place", std::string(), "the learned language model could not be read"},
  };
  const auto samples = pausedSamples(std::filesystem::path(kTestData) / kGoForward.file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file_);
    if (c.bytes && c.bytes->empty()) {
      std::filesystem::create_directory(file_);
    } else if (c.bytes) {
      writeFile(file_, *c.bytes);
    }
    testing::internal::CaptureStderr();
    const std::string heard = transcribeSamples(samples, {}, formatted(/*learnedModel=*/true));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(heard, "Go forward 10 meters");
    EXPECT_EQ(
        errors,
        *c.note ? std::string(c.note) + " (" + file_.string() + "); dictating without it\n" : "");
  }
}

}  // namespace
}  // namespace nelo
