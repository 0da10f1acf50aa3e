/*
 * Checks a store that keeps one vector of floats per model in a file: what is stored comes back
 * exactly, damaged contents load as empty, and a blocked path raises no error. The file tests each
 * use their own temporary directory; the last changes the process environment and restores it.
 */
#include "platform/linux/pocketsphinx/pocketsphinx_mean_cache.h"

#include <gtest/gtest.h>

#include "model_fixtures.h"

namespace nelo {
namespace {

using namespace nelo::test;

InstalledModel modelTagged(const std::string& tag, bool perUser) {
  InstalledModel model;
  model.tag = tag;
  model.perUser = perUser;
  return model;
}

TEST(CepstralMeanCache, KeepsEachModelsMeanApart) {
  TempDir dir;
  const CepstralMeanCache cache(dir.path() / "nested" / "nelo-speech");
  const auto system = modelTagged("en-US", false);
  const auto user = modelTagged("en-US", true);
  EXPECT_TRUE(cache.load(system).empty());

  // -5.29 has no exact float form, so the equality below needs a file format that restores the
  // very same float.
  cache.store(system, {41.0f, -5.29f, 0.125f});
  cache.store(user, {50.0f});
  EXPECT_EQ(cache.load(system), (std::vector<float>{41.0f, -5.29f, 0.125f}));
  EXPECT_EQ(cache.load(user), std::vector<float>{50.0f});

  cache.store(system, {42.5f});
  EXPECT_EQ(cache.load(system), std::vector<float>{42.5f});

  // It follows the user's voice: theirs alone, also where an older version left it open.
  const fs::path folder = dir.path() / "nested" / "nelo-speech";
  // Both exist already, so a store that set permissions only on creation would leave them open.
  fs::permissions(folder, fs::perms(0755));
  fs::permissions(folder / "cepstral-mean-en-US-system", fs::perms(0644));
  cache.store(system, {43.0f});
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder / "cepstral-mean-en-US-system").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(CepstralMeanCache, IgnoresFilesThatHoldNoPlausibleMean) {
  // A hundred ones make about 1.1e99, beyond float's range; 1e9 fits a float, so only a limit on
  // size rejects it.
  const std::vector<std::string> damaged{
      "41.0 -5.29 garbage", "41.0 nan 1",   "41.0 inf 1",
      "41.0 1e9",           "\x01\x02\x03", std::string(100, '1') + " 2",
  };
  for (const auto& content : damaged) {
    SCOPED_TRACE(content);
    TempDir dir;
    // The name must be the one load() looks for, or the result would be empty merely because no
    // file was found.
    writeFile(dir.path() / "cepstral-mean-en-US-system", content);
    EXPECT_TRUE(CepstralMeanCache(dir.path()).load(modelTagged("en-US", false)).empty());
  }
}

TEST(CepstralMeanCache, AnUnwritableDirectoryIsNoFailure) {
  TempDir dir;
  writeFile(dir.path() / "file", "in the way");
  const CepstralMeanCache cache(dir.path() / "file" / "nelo-speech");
  cache.store(modelTagged("en-US", false), {41.0f});
  EXPECT_TRUE(cache.load(modelTagged("en-US", false)).empty());
}

TEST(CepstralMeanCache, FollowsTheCacheHome) {
  const char* saved = std::getenv("XDG_CACHE_HOME");
  // Copied because setenv() may invalidate the pointer; `saved` is afterwards only tested for
  // null, which tells unset from empty.
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_CACHE_HOME", "/cache/home", 1);
  EXPECT_EQ(CepstralMeanCache::defaultDirectory(), fs::path("/cache/home/nelo-speech"));
  if (saved) {
    ::setenv("XDG_CACHE_HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
}  // namespace nelo
