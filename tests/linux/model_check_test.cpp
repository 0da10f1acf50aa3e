/*
 * Exercises the check a speech model must pass, at three depths: loading a whole model through a
 * checker program, measuring its sendump file, and judging the words it hears. The load tests
 * build a model folder in a temporary directory, describe it with modelIn and compare the exact
 * error text, or its absence. The other tests call the sendump and verdict functions directly, so
 * they need no checker process.
 */
#include "platform/linux/pocketsphinx/pocketsphinx_model_check.h"

#include <gtest/gtest.h>

#include "model_fixtures.h"
#include "platform/linux/pocketsphinx/model_check_verdict.h"
#include "platform/linux/pocketsphinx/sendump_check.h"

namespace nelo {
namespace {

using namespace nelo::test;

// Only joins paths and touches no file, so the names here must match the layout that the fixtures
// write under the directory.
InstalledModel modelIn(const fs::path& directory) {
  return {.tag = "en-US",
          .directory = directory,
          .acousticModel = directory / "acoustic",
          .dictionary = directory / "words.dict",
          .languageModel = directory / "words.lm.bin",
          .perUser = true,
          .general = nullptr};
}

TEST(ModelCheck, AcceptsAModelThatLoadsAndRejectsGarbage) {
  TempDir good;
  EXPECT_EQ(checkModelLoads(modelIn(linkDebianModel(good.path() / "en-US"))), std::nullopt);
  TempDir bad;
  const auto error = checkModelLoads(modelIn(writeGarbageModel(bad.path() / "en-US")));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->localizedDescription, "the speech model in " + (bad.path() / "en-US").string() +
                                             " is damaged or incomplete; reinstall it or remove "
                                             "that directory");
}

TEST(ModelCheck, AMissingCheckerFailsTheCheckAndSaysWhatToReinstall) {
  TempDir user;
  const fs::path directory = linkDebianModel(user.path() / "en-US");
  // The model is the same kind that passes above, so the error can only come from the checker path
  // given as second argument.
  const auto error = checkModelLoads(modelIn(directory), user.path() / "no-such-checker");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->localizedDescription, "could not check the speech model in " +
                                             directory.string() + ": " +
                                             (user.path() / "no-such-checker").string() +
                                             ": No such file or directory; reinstall nelo-speech");
}

// PocketSphinx decodes with a sendump cut short as if it were whole, its words changing from run
// to run; the checker tells it by its size against its header.
TEST(ModelCheck, ASendumpIsWholeOnlyWithEveryWeightItsHeaderAnnounces) {
  TempDir dir;
  const fs::path sendump = dir.path() / "sendump";
  fs::copy_file(debianFileFor("acoustic/sendump"), sendump);
  EXPECT_TRUE(isWholeSendump(sendump));
  const auto size = fs::file_size(sendump);
  // Each pass needs a fresh copy: growing a cut file back would restore its length with zeros, not
  // its weights. The old file is removed first because copy_file refuses an existing target. The
  // last pass leaves a whole file for the size + 1 case below.
  for (const auto cut : {size - 1, size / 2, uintmax_t(40), uintmax_t(0)}) {
    fs::resize_file(sendump, cut);
    EXPECT_FALSE(isWholeSendump(sendump)) << cut << " bytes";
    fs::remove(sendump);
    fs::copy_file(debianFileFor("acoustic/sendump"), sendump);
  }
  fs::resize_file(sendump, size + 1);
  EXPECT_FALSE(isWholeSendump(sendump)) << "a byte too many";
  writeGarbageModel(dir.path() / "garbage");
  EXPECT_FALSE(isWholeSendump(dir.path() / "garbage" / "acoustic" / "sendump"));
}

// What the general model hears in the checker's recording, against what sound and damaged models
// heard in it.
TEST(ModelCheck, RefusesAModelThatHearsMostOfTheRecordingOtherwise) {
  // Counted in word edits against these 11 words, the accepted texts differ by at most 3 ("to
  // sing" for "to bring these things"), while the mildest refused one, ending in "and a", differs
  // by 6. The row of "the" has 11 words too, so a matching length must not be enough.
  const std::string general = "please call still in and ask her to bring these things";
  const struct {
    const char* heard;
    bool refused;
  } cases[] = {
      {"please call still in and ask her to bring these things", false},
      {"please call stella and ask her to bring these things", false},
      // An awb profile that enrolment kept and dictated well with.
      {"please costello and ask her to bring these things", false},
      {"please call still in and ask her to sing", false},
      {"please call still in and a", true},
      {"", true},
      {"the the the the the the the the the the the", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hearsTooFarFromTheGeneralModel(general, c.heard), c.refused) << c.heard;
  }
}

}  // namespace
}  // namespace nelo
