// nelo-speech-replay: the engine's decoder run over recordings, as enrolment's check of a profile
// and the judge of a new profile's first dictation run it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/enrolment/replay.h"
#include "client/enrolment/tool_runner.h"
#include "linux/dictate_samples.h"
#include "linux/model_fixtures.h"
#include "linux/recordings.h"
#include "platform/linux/pocketsphinx/pocketsphinx_mean_cache.h"
#include "platform/linux/pocketsphinx/pocketsphinx_model_check.h"

namespace nelo {
namespace {

using namespace nelo::test;

std::vector<int16_t> joined(std::initializer_list<std::vector<int16_t>> parts) {
  std::vector<int16_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Noise far below speech, as a quiet room gives a microphone between words.
std::vector<int16_t> faintNoise(double seconds) {
  std::vector<int16_t> noise(size_t(seconds * 16000));
  unsigned state = 11;
  for (auto& sample : noise) {
    state = state * 1103515245u + 12345u;
    sample = int16_t(int((state >> 16) % 41) - 20);
  }
  return noise;
}

client::AdaptationTools replayTools() {
  client::AdaptationTools tools;
  tools.replay = installedHelper("nelo-speech-replay");
  return tools;
}

client::ReplayModel generalModel() {
  return {kDebianEnglish / "en-us", kDebianEnglish / "cmudict-en-us.dict",
          kDebianEnglish / "en-us.lm.bin", "en-US", /*perUser=*/false};
}

TEST(ReplayTool, HearsEachRecordingAsTheEngineHearsItAsADictationAfterTheLast) {
  TempDir folder;
  std::vector<fs::path> files;
  std::vector<std::vector<int16_t>> recordings;
  for (const auto& recording : {libriVox()[1], kGoForward, libriVox()[4]}) {
    recordings.push_back(joined({silence(0.8), readSamples(recording.file), silence(0.4)}));
    files.push_back(folder.path() / (std::to_string(files.size()) + ".wav"));
    writeSamples(files.back(), recordings.back());
  }
  const auto replayed =
      client::replayDictations(replayTools(), generalModel(), files, folder.path() / "replay");
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(replayed))
      << std::get<std::string>(replayed);

  // The engine, one dictation after the other, each starting from the mean the last one kept.
  AnalyzerSettings settings;
  settings.meanCache = folder.path() / "cache";
  std::vector<std::string> dictated;
  for (const auto& samples : recordings)
    dictated.push_back(transcribeSamples(samples, {}, settings));
  EXPECT_EQ(std::get<std::vector<std::string>>(replayed), dictated);
}

TEST(ReplayTool, MeasuresTheSpeakersMeanOnTheirSpeechAsTheEngineSettlesOnIt) {
  TempDir folder;
  const std::vector<Recording> spoken = {libriVox()[0], libriVox()[2], libriVox()[3]};
  std::vector<fs::path> bare, padded;
  std::vector<std::vector<int16_t>> paddedSamples;
  for (const auto& recording : spoken) {
    const auto speech = readSamples(recording.file);
    bare.push_back(folder.path() / ("bare" + std::to_string(bare.size()) + ".wav"));
    writeSamples(bare.back(), speech);
    // Mostly silence: as much again of exact zeros (what a virtual microphone gives between
    // sounds) and of a quiet room around the speech.
    const double seconds = double(speech.size()) / 16000;
    paddedSamples.push_back(joined({silence(seconds / 2), faintNoise(seconds / 4), speech,
                                    faintNoise(seconds / 4), silence(seconds / 2)}));
    padded.push_back(folder.path() / ("padded" + std::to_string(padded.size()) + ".wav"));
    writeSamples(padded.back(), paddedSamples.back());
  }
  const auto meanOf = [&](const std::vector<fs::path>& files, const char* name) {
    const auto mean =
        client::speechCepstralMean(replayTools(), generalModel(), files, folder.path() / name);
    if (const auto* error = std::get_if<std::string>(&mean)) ADD_FAILURE() << *error;
    const auto* values = std::get_if<std::vector<float>>(&mean);
    return values && values->size() == 13 ? *values : std::vector<float>(13, 0.0f);
  };
  const auto speechOnly = meanOf(bare, "bare");
  const auto aroundSilence = meanOf(padded, "padded");
  // The zeros count for nothing; what the detector keeps of the room at the edges of the speech
  // (a few tenths of a second) lowers the energy a little, as it does in a dictation.
  EXPECT_LT(speechOnly[0] - aroundSilence[0], 6.0);
  EXPECT_GT(speechOnly[0] - aroundSilence[0], 0.0);

  // Where the engine's running mean settles on dictating the same recordings, starting from it.
  AnalyzerSettings settings;
  settings.meanCache = folder.path() / "cache";
  InstalledModel debians;
  debians.tag = "en-US";
  CepstralMeanCache(folder.path() / "cache").store(debians, aroundSilence);
  for (const auto& samples : paddedSamples) transcribeSamples(samples, {}, settings);
  const auto kept = CepstralMeanCache(folder.path() / "cache").load(debians);
  ASSERT_EQ(kept.size(), 13u);
  EXPECT_NEAR(kept[0], aroundSilence[0], 1.5);
}

TEST(ReplayTool, JudgesAProfilesWordsFarWorseOnlyWhenTheGeneralModelFindsThemFarLessLikely) {
  struct Case {
    const char* said;  // what the profile heard
    bool farWorse;
  };
  const Case cases[] = {
      {"go forward ten meters", false},
      {"go forward two meters", false},         // a word wrong
      {"go for word ten meters", false},        // a near miss
      {"go forward ten meters please", false},  // a word more, where there is only silence
      {"go towards the theaters", true},        // most words wrong
      {"the weather is much warmer", true},     // another sentence
      {"", true},                               // nothing at all
  };
  TempDir folder;
  const auto sentence = joined({silence(0.5), readSamples(kGoForward.file), silence(0.3)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const fs::path recording = folder.path() / "dictation.wav";
    writeSamples(recording, sentence);
    std::ofstream(folder.path() / "dictation.txt") << c.said << "\n";
    const fs::path verdict = folder.path() / "verdict.json";
    const auto failed = client::runTool({{installedHelper("nelo-speech-replay").string(), "--judge",
                                          "--output", verdict.string(), recording.string()},
                                         std::chrono::seconds(120),
                                         folder.path() / "judge.log"});
    ASSERT_FALSE(failed) << *failed;
    std::ifstream in(verdict);
    const auto judged = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_EQ(judged["heard"], "go forward ten meters");
    EXPECT_EQ(judged["said"], c.said);
    EXPECT_EQ(judged["farWorse"], c.farWorse) << judged.dump();
  }
}

}  // namespace
}  // namespace nelo
