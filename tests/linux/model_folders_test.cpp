// The engine and nelo-dictate must see the same files: the same model folders complete or not,
// the same language for each, the same places for the stored mean and the kept dictations.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/profile_update.h"
#include "model_fixtures.h"
#include "platform/linux/pocketsphinx/dictation_keeper.h"
#include "platform/linux/pocketsphinx/model_catalogue.h"
#include "platform/linux/pocketsphinx/pocketsphinx_mean_cache.h"
#include "storage/language_folders.h"
#include "storage/model_folders.h"
#include "storage/profile_store.h"
#include "storage/user_folders.h"
#include "support/host_process.h"

namespace nelo {
namespace {

using namespace nelo::test;

// Points the XDG folders at a temporary home for one test.
class TemporaryHome {
 public:
  TemporaryHome() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    }
    ::setenv("XDG_DATA_HOME", data().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache().c_str(), 1);
  }
  ~TemporaryHome() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  fs::path data() const { return home_.path() / "data"; }
  fs::path cache() const { return home_.path() / "cache"; }
  fs::path models() const { return data() / "nelo-speech" / "models"; }

 private:
  TempDir home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Shape {
  const char* what;
  const char* folder;
  void (*change)(const fs::path& model);
};

const Shape kShapes[] = {
    {"complete", "fr-FR", [](const fs::path&) {}},
    {"an ARPA language model", "fr-FR",
     [](const fs::path& model) { fs::rename(model / "words.lm.bin", model / "words.lm"); }},
    {"no variances", "fr-FR",
     [](const fs::path& model) { fs::remove(model / "acoustic/variances"); }},
    {"no transition matrices", "fr-FR",
     [](const fs::path& model) { fs::remove(model / "acoustic/transition_matrices"); }},
    {"an empty means file", "fr-FR",
     [](const fs::path& model) { writeFile(model / "acoustic/means", ""); }},
    {"mixture weights instead of sendump", "fr-FR",
     [](const fs::path& model) {
       fs::rename(model / "acoustic/sendump", model / "acoustic/mixture_weights");
     }},
    {"a phonetic model only", "fr-FR",
     [](const fs::path& model) {
       fs::rename(model / "words.lm.bin", model / "words-phone.lm.bin");
     }},
    {"a lower-case region", "fr-fr", [](const fs::path&) {}},
    {"a script and a region", "zh-hant-tw", [](const fs::path&) {}},
    {"an underscore", "pt_BR", [](const fs::path&) {}},
};

TEST(ModelFolders, TheEngineAndTheClientSeeTheSameFiles) {
  for (const auto& shape : kShapes) {
    SCOPED_TRACE(std::string(shape.what) + " in " + shape.folder);
    TemporaryHome home;
    const fs::path model = writeGarbageModel(home.models() / shape.folder);
    shape.change(model);

    // The engine's view: the per-user models it would offer.
    const auto catalogue = ModelCatalogue::scan({std::nullopt, defaultModelRoots().user});
    const InstalledModel* seen = catalogue.models().empty() ? nullptr : &catalogue.models().front();
    // The client's view: the model it would adapt, asked for by the folder's own language.
    const std::string tag = seen ? seen->tag : shape.folder;
    const auto found = findModelFolder(home.models(), tag);
    EXPECT_EQ(seen != nullptr, found.has_value());
    if (!seen || !found) continue;
    EXPECT_EQ(found->files.acousticModel, seen->acousticModel);
    EXPECT_EQ(found->files.dictionary, seen->dictionary);
    EXPECT_EQ(found->files.languageModel, seen->languageModel);

    // The places both use for that language: the stored mean (the engine writes it, a new
    // profile makes nelo-dictate drop it), the kept dictations (nelo-dictate --learn on makes
    // the folder, the engine keeps into it).
    const auto meanFolder = CepstralMeanCache::defaultDirectory();
    ASSERT_TRUE(meanFolder);
    CepstralMeanCache(*meanFolder).store(*seen, {1, 2, 3});
    ASSERT_EQ(CepstralMeanCache(*meanFolder).load(*seen).size(), 3u);
    client::forgetCachedMean(found->tag);
    EXPECT_TRUE(CepstralMeanCache(*meanFolder).load(*seen).empty());
    const auto keptFolder = languageFolder(*keptDictationsFolder(), found->tag);
    ASSERT_TRUE(keptFolder);
    fs::create_directories(*keptFolder);
    EXPECT_TRUE(DictationKeeper::forModel(*DictationKeeper::defaultDirectory(), *seen))
        << *keptFolder;
  }
}

TEST(ModelFolders, TheSystemFolderAndTheProfilesFolderAreTheEnginesOwn) {
  TemporaryHome home;
  EXPECT_EQ(systemModelsFolder(), kSystemModels);
  EXPECT_EQ(defaultModelRoots().system, systemModelsFolder());
  EXPECT_EQ(defaultModelRoots().user, userModelsFolder());
  // A profile for Debian's English model goes where the documents say, models/en-US, and the
  // engine takes it for that language.
  const auto general = findModelFolder(systemModelsFolder(), "en_US");
  ASSERT_TRUE(general);
  ProfileStore store(*userModelsFolder(), general->tag);
  EXPECT_EQ(store.current(), home.models() / "en-US");
  writeGarbageModel(store.staging());
  ASSERT_EQ(store.install(store.staging(), [](const fs::path&) { return std::nullopt; }),
            std::nullopt);
  const auto catalogue = ModelCatalogue::scan(defaultModelRoots());
  const InstalledModel* english = catalogue.find("en-US");
  ASSERT_NE(english, nullptr);
  EXPECT_TRUE(english->perUser);
  EXPECT_EQ(english->directory, store.current());
  ASSERT_NE(english->general, nullptr);
  EXPECT_EQ(english->general->directory, general->folder);
}

// An install killed halfway (here: once the new profile is in place, before the old one is kept
// for undo) is finished by the next start of the engine, before it looks at any model.
TEST(ModelFolders, TheEnginesStartFinishesAnInstallThatWasCutShort) {
  TemporaryHome home;
  ProfileStore store(*userModelsFolder(), "en-US");
  writeGarbageModel(store.current());
  writeFile(store.current() / "mark", "old");
  writeGarbageModel(store.staging());
  writeFile(store.staging() / "mark", "new");
  struct Killed {};
  store.afterStep = [](std::string_view step) {
    if (step == "in place") throw Killed{};
  };
  EXPECT_THROW((void)store.install(store.staging(), [](const fs::path&) { return std::nullopt; }),
               Killed);
  ASSERT_TRUE(fs::exists(home.models() / ".en-US.install"));

  HostProcess engine(NELO_SPEECH_EXECUTABLE,
                     {.args = {"--probe"},
                      .env = {{"XDG_DATA_HOME", home.data()}, {"XDG_CACHE_HOME", home.cache()}}});
  (void)engine.readAll();
  EXPECT_EQ(engine.waitForExit(), 0);
  EXPECT_FALSE(fs::exists(home.models() / ".en-US.install"));
  std::ifstream current(store.current() / "mark"), previous(store.previous() / "mark");
  std::string was, is;
  current >> is;
  previous >> was;
  EXPECT_EQ(is, "new");
  EXPECT_EQ(was, "old");
}

}  // namespace
}  // namespace nelo
