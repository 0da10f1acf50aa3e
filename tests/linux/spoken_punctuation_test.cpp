// Spoken punctuation: its words are in the dictionary as the decoder writes them, and both
// recogniser interfaces hear them where the general language model alone does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <set>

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
  for (const auto& phrase : spokenPunctuationPhrases()) {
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
  // The reader takes paths under the test data; a relative one reaches the temporary file.
  const auto speech = readSamples(fs::relative(file, kTestData).string());
  samples.insert(samples.end(), speech.begin(), speech.end());
  return samples;
}

std::string transcribeWith(const AnalyzerSettings& settings, const std::vector<int16_t>& samples) {
  const auto speech = makePocketSphinxTranscription({kSystemModels, std::nullopt}, settings);
  const auto transcriber = speech->makeTranscriber(Locale{"en-US"}, {.volatileResults = true});
  const auto analyzer = speech->makeAnalyzer({transcriber});
  const auto results = transcriber->results();
  auto collected = std::async(std::launch::async, [results] {
    std::string finalized;
    for (TranscriptionStep step;
         (step = results->next()).kind == TranscriptionStep::Kind::result;) {
      if (step.result.isFinal) finalized += step.result.text;
    }
    return finalized;
  });
  const auto stream = std::make_shared<AnalyzerInputStream>();
  EXPECT_EQ(analyzer->start(stream), std::nullopt);
  feed(*stream, samples);
  stream->finish();
  (void)analyzer->finalizeAndFinishThroughEndOfInput();
  if (collected.wait_for(kHangBound) != std::future_status::ready) {
    ADD_FAILURE() << "hung";
    results->cancel();
  }
  return collected.get();
}

std::string recogniseWith(const AnalyzerSettings& settings, const std::vector<int16_t>& samples) {
  const auto recognition = makePocketSphinxRecognition({kSystemModels, std::nullopt}, settings);
  const auto request = recognition->makeRequest();
  std::promise<std::string> final;
  const auto task = recognition->makeRecognizer(Locale{"en-US"})
                        ->recognitionTask(request, [&final](const RecognitionResult* result,
                                                            const PlatformError* error) {
                          if (error) final.set_value("error: " + error->localizedDescription);
                          if (result && result->isFinal) final.set_value(result->formattedString);
                        });
  const auto buffer = PcmBuffer::make({16000, 1, SampleFormat::float32}, uint32_t(samples.size()));
  for (size_t i = 0; i < samples.size(); ++i) {
    buffer->floatChannelData()[0][i] = float(samples[i]) / 32768.0f;
  }
  buffer->setFrameLength(uint32_t(samples.size()));
  request->append(buffer);
  request->endAudio();
  auto text = final.get_future();
  if (text.wait_for(kHangBound) != std::future_status::ready) {
    ADD_FAILURE() << "hung";
    task->cancel();
    return {};
  }
  return text.get();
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
  without.decoder.spokenPunctuation.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const auto samples = synthesise(c.voice, c.said);
    for (const auto& [name, dictate] :
         {std::pair{"transcriber", &transcribeWith}, std::pair{"recogniser", &recogniseWith}}) {
      SCOPED_TRACE(name);
      const std::string plain = dictate(without, samples);
      const std::string favoured = dictate(AnalyzerSettings{}, samples);
      EXPECT_EQ(plain.find(c.heard), std::string::npos) << plain;
      EXPECT_NE(favoured.find(c.heard), std::string::npos) << favoured;
    }
  }
}

}  // namespace
}  // namespace nelo
