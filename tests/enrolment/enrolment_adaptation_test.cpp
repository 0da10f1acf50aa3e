// Speaker adaptation with Debian's training tools and the engine's replay tool, on readings that
// flite speaks for the test: the same readings give the same profile and verdict, and readings a
// profile cannot serve keep the general model.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "client/enrolment/adaptation.h"
#include "client/enrolment/prompts.h"
#include "client/enrolment/tool_runner.h"
#include "linux/model_fixtures.h"
#include "linux/recordings.h"
#include "platform/linux/pocketsphinx/pocketsphinx_model_check.h"

namespace nelo::client {
namespace {

namespace fs = std::filesystem;
using nelo::test::kDebianEnglish;
using nelo::test::TempDir;
using nelo::test::writeSamples;

// Ten prompts: two held back, every fifth, as with twenty.
constexpr size_t kPrompts = 10;

std::vector<std::string> prompts() {
  const auto read =
      readPrompts(fs::path(NELO_SOURCE_DIR) / "data" / "en" / "enrolment-prompts.txt");
  if (const auto* error = std::get_if<std::string>(&read)) ADD_FAILURE() << *error;
  auto all = std::get<std::vector<std::string>>(read);
  all.resize(kPrompts);
  return all;
}

std::vector<int16_t> readWav(const fs::path& file) {
  SF_INFO info{};
  SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
  if (!sound) return {};
  std::vector<int16_t> samples(size_t(info.frames));
  samples.resize(size_t(sf_readf_short(sound, samples.data(), info.frames)));
  sf_close(sound);
  return samples;
}

// The prompt read by a flite voice as the capture gives it to enrolment: exact zeros before the
// speaker begins and after they stop.
Recording reading(const std::string& voice, const std::string& text, const fs::path& file) {
  const fs::path spoken = file.string() + ".flite.wav";
  const auto failed =
      runTool({{"/usr/bin/flite", "-voice", voice, "-t", text, "-o", spoken.string()},
               std::chrono::seconds(60),
               file.string() + ".log"});
  if (failed) ADD_FAILURE() << *failed;
  std::vector<int16_t> samples(size_t(0.8 * 16000), 0);
  const auto speech = readWav(spoken);
  samples.insert(samples.end(), speech.begin(), speech.end());
  samples.insert(samples.end(), size_t(0.5 * 16000), 0);
  writeSamples(file, samples);
  return {file, text};
}

struct Adapted {
  std::variant<AdaptationOutcome, std::string> outcome;
  std::map<std::string, std::string> profile;  // file name, bytes
};

Adapted adapt(const std::vector<Recording>& recordings, const fs::path& work) {
  const auto tools =
      findAdaptationTools(defaultSphinxtrainDirectory(), installedHelper("nelo-speech-replay"));
  if (const auto* error = std::get_if<std::string>(&tools)) {
    ADD_FAILURE() << *error;
    return {*error, {}};
  }
  fs::create_directories(work / "adaptation");
  AdaptationRequest request;
  request.model = {kDebianEnglish / "en-us", kDebianEnglish / "cmudict-en-us.dict",
                   kDebianEnglish / "en-us.lm.bin"};
  request.recordings = recordings;
  request.workDirectory = work / "adaptation";
  request.profile = work / "profile";
  Adapted adapted{adaptSpeaker(std::get<AdaptationTools>(tools), request), {}};
  std::error_code error;
  for (fs::directory_iterator it(request.profile, error), end; !error && it != end;
       it.increment(error)) {
    std::ifstream in(it->path(), std::ios::binary);
    adapted.profile[it->path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return adapted;
}

std::string describe(const HeldBackErrors& errors) {
  return std::to_string(errors.words) + " words: general " + std::to_string(errors.general) +
         ", mean " + std::to_string(errors.mean) + ", MLLR " + std::to_string(errors.mllr) +
         ", MAP " + std::to_string(errors.map);
}

class EnrolmentAdaptation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(defaultSphinxtrainDirectory() / "bw") || !fs::exists("/usr/bin/flite")) {
      GTEST_SKIP() << "needs sphinxtrain and flite (scripts/setup.sh)";
    }
  }
  // The prompts read by `voice`, the held-back ones by `heldBackVoice`.
  std::vector<Recording> readings(const std::string& voice, const std::string& heldBackVoice) {
    std::vector<Recording> recordings;
    const auto texts = prompts();
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string speaker = isHeldBack(i, texts.size()) ? heldBackVoice : voice;
      recordings.push_back(
          reading(speaker, texts[i], folder_.path() / (speaker + std::to_string(i) + ".wav")));
    }
    return recordings;
  }

  TempDir folder_;
};

TEST_F(EnrolmentAdaptation, TheSameReadingsGiveTheSameProfileAndTheSameVerdict) {
  const auto recordings = readings("slt", "slt");
  const Adapted first = adapt(recordings, folder_.path() / "first");
  const Adapted second = adapt(recordings, folder_.path() / "second");
  ASSERT_TRUE(std::holds_alternative<AdaptationOutcome>(first.outcome))
      << std::get<std::string>(first.outcome);
  ASSERT_TRUE(std::holds_alternative<AdaptationOutcome>(second.outcome))
      << std::get<std::string>(second.outcome);
  const auto& one = std::get<AdaptationOutcome>(first.outcome);
  const auto& other = std::get<AdaptationOutcome>(second.outcome);
  EXPECT_EQ(describe(one.errors), describe(other.errors));
  EXPECT_EQ(one.kept, other.kept);
  EXPECT_EQ(one.beatsGeneral, other.beatsGeneral);
  ASSERT_FALSE(first.profile.empty());
  EXPECT_EQ(first.profile.size(), second.profile.size());
  for (const auto& [name, bytes] : first.profile) {
    const auto found = second.profile.find(name);
    ASSERT_NE(found, second.profile.end()) << name;
    EXPECT_TRUE(found->second == bytes) << name << " differs";
  }
}

// A profile of one voice, checked on prompts another voice read (someone else finished the
// enrolment): it must not be kept unless it hears them better than the general model, and a
// man's profile does not hear a woman better.
TEST_F(EnrolmentAdaptation, ReadingsOfAnotherVoiceKeepTheGeneralModel) {
  const Adapted adapted = adapt(readings("rms", "slt"), folder_.path() / "work");
  ASSERT_TRUE(std::holds_alternative<AdaptationOutcome>(adapted.outcome))
      << std::get<std::string>(adapted.outcome);
  const auto& outcome = std::get<AdaptationOutcome>(adapted.outcome);
  EXPECT_FALSE(outcome.beatsGeneral) << describe(outcome.errors);
}

// Readings in which the microphone heard little but a quiet room: nothing a profile could learn
// from, and the general model stays.
TEST_F(EnrolmentAdaptation, ReadingsThatAreMostlySilenceKeepTheGeneralModel) {
  std::vector<Recording> recordings;
  const auto texts = prompts();
  for (size_t i = 0; i < texts.size(); ++i) {
    // Three seconds of faint noise, and a tenth of a second of the prompt's start.
    std::vector<int16_t> samples(3 * 16000);
    unsigned state = unsigned(i) + 1;
    for (auto& sample : samples) {
      state = state * 1103515245u + 12345u;
      sample = int16_t(int((state >> 16) % 61) - 30);
    }
    const auto spoken = reading("slt", texts[i], folder_.path() / ("spoken" + std::to_string(i)));
    const auto speech = readWav(spoken.audio);
    const size_t start = size_t(0.8 * 16000);
    for (size_t j = 0; j < 1600 && start + j < speech.size(); ++j) {
      samples[16000 + j] = speech[start + j];
    }
    const fs::path file = folder_.path() / ("quiet" + std::to_string(i) + ".wav");
    writeSamples(file, samples);
    recordings.push_back({file, texts[i]});
  }
  const Adapted adapted = adapt(recordings, folder_.path() / "work");
  ASSERT_TRUE(std::holds_alternative<AdaptationOutcome>(adapted.outcome))
      << std::get<std::string>(adapted.outcome);
  const auto& outcome = std::get<AdaptationOutcome>(adapted.outcome);
  EXPECT_FALSE(outcome.beatsGeneral) << describe(outcome.errors);
}

}  // namespace
}  // namespace nelo::client
