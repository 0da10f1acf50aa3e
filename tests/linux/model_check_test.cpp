#include "platform/linux/pocketsphinx/pocketsphinx_model_check.h"

#include <gtest/gtest.h>

#include "model_fixtures.h"

namespace nelo {
namespace {

using namespace nelo::test;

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
  const auto error = checkModelLoads(modelIn(directory), user.path() / "no-such-checker");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->localizedDescription, "could not check the speech model in " +
                                             directory.string() + ": " +
                                             (user.path() / "no-such-checker").string() +
                                             ": No such file or directory; reinstall nelo-speech");
}

}  // namespace
}  // namespace nelo
