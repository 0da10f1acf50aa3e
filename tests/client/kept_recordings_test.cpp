// The dictations the engine kept, as nelo-dictate --learn now takes them: complete pairs whose
// words the dictionary knows, and damaged recordings named and left out.
#include "client/enrolment/kept_dictations.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace nelo::client {
namespace {

namespace fs = std::filesystem;

// Writes a 16-bit WAV file in which every sample is 100. A fatal assertion here returns from this
// helper only; the calling test goes on.
void writeWav(const fs::path& file, int rate, int channels, size_t frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sound, nullptr);
  // A frame holds one sample for each channel, so 8000 stereo frames need 16000 samples.
  const std::vector<short> samples(frames * size_t(channels), 100);
  sf_writef_short(sound, samples.data(), sf_count_t(frames));
  // Closing completes the file, which keptRecordings reads later.
  sf_close(sound);
}

TEST(KeptRecordings, ArePairsWhoseWordsTheDictionaryKnowsAndWhoseAudioIsWhole) {
  char pattern[] = "/tmp/nelo-kept-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  const fs::path dictionary = folder / "words.dict";
  // "ten(2)" is a second pronunciation of "ten", not a word of its own.
  std::ofstream(dictionary) << "go G OW\nforward F AO R W ER D\nten T EH N\n"
                               "ten(2) T IH N\nmeters M IY T ER Z\n";
  const fs::path kept = folder / "kept";
  fs::create_directory(kept);
  enum class Audio { whole, none, notSound, tooShort, stereo, otherRate };
  const struct {
    const char* stem;
    const char* words;  // nullptr: no text file
    Audio audio;
  } pairs[] = {
      {"1-000", "go forward ten meters", Audio::whole},
      {"1-001", "go  ten\textra", Audio::whole},  // a word the dictionary lacks
      {"1-002", "", Audio::whole},
      {"1-003", "go forward", Audio::none},  // its audio never came
      {"1-004", nullptr, Audio::whole},      // its words never came
      {".1-005", "go", Audio::whole},        // half-written
      {"0-999", "ten  meters", Audio::whole},
      {"2-000", "go", Audio::notSound},
      {"2-002", "go", Audio::tooShort},
      {"2-003", "go", Audio::stereo},
      {"2-004", "go", Audio::otherRate},
  };
  // "0-999" is written after "1-000" but expected before it, so the result has to follow the names
  // rather than the order of writing.
  for (const auto& pair : pairs) {
    const fs::path audio = kept / (std::string(pair.stem) + ".wav");
    // Empty words still give a text file, holding just a line feed, which is a different case from
    // no file.
    if (pair.words) std::ofstream(kept / (std::string(pair.stem) + ".txt")) << pair.words << "\n";
    switch (pair.audio) {
      case Audio::whole:
        // 8000 frames at 16 kHz last half a second, well over the tenth that is required.
        writeWav(audio, 16000, 1, 8000);
        break;
      case Audio::none:
        break;
      case Audio::notSound:
        // The first four bytes of a WAV header and nothing more.
        std::ofstream(audio) << "RIFF";
        break;
      case Audio::tooShort:
        // 100 frames last 6.25 ms; a tenth of a second would take 1600.
        writeWav(audio, 16000, 1, 100);
        break;
      case Audio::stereo:
        writeWav(audio, 16000, 2, 8000);
        break;
      case Audio::otherRate:
        // Still about 0.18 s long, so the rate is the only thing wrong with it.
        writeWav(audio, 44100, 1, 8000);
        break;
    }
  }
  const auto recordings = keptRecordings(kept, dictionary);
  // Of the eleven entries two are usable and four damaged. The other five, with an unknown word,
  // no words, a missing half or a leading dot, appear in neither list.
  ASSERT_EQ(recordings.usable.size(), 2u);
  EXPECT_EQ(recordings.usable[0].audio, kept / "0-999.wav");
  // The two spaces of the text file have become one.
  EXPECT_EQ(recordings.usable[0].text, "ten meters");
  EXPECT_EQ(recordings.usable[1].audio, kept / "1-000.wav");
  EXPECT_EQ(recordings.usable[1].text, "go forward ten meters");
  ASSERT_EQ(recordings.damaged.size(), 4u);
  EXPECT_TRUE(recordings.damaged[0].starts_with("2-000.wav: not a sound file"))
      << recordings.damaged[0];
  EXPECT_EQ(recordings.damaged[1], "2-002.wav: shorter than a tenth of a second");
  EXPECT_EQ(recordings.damaged[2], "2-003.wav: not 16 kHz mono");
  EXPECT_EQ(recordings.damaged[3], "2-004.wav: not 16 kHz mono");
  // A folder that does not exist gives an empty result rather than an error.
  EXPECT_TRUE(keptRecordings(folder / "missing", dictionary).usable.empty());
  fs::remove_all(folder);
}

}  // namespace
}  // namespace nelo::client
