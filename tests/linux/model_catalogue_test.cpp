/*
 * Checks which model directories a catalogue scan lists, under which language tag, and how a
 * user's models combine with the system's. Most tests build a throwaway user root with placeholder
 * files, which is enough because listing a model does not load it. The last test asks the
 * transcription interface the same questions over such a root.
 */
#include "platform/linux/pocketsphinx/model_catalogue.h"

#include <gtest/gtest.h>

#include "model_fixtures.h"
#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"

namespace nelo {
namespace {

using namespace nelo::test;

// Keeps the catalogue's own order, so the tests that compare these lists check the order as well
// as the tags.
std::vector<std::string> tagsOf(const ModelCatalogue& catalogue) {
  std::vector<std::string> tags;
  for (const auto& model : catalogue.models()) tags.push_back(model.tag);
  return tags;
}

TEST(ModelCatalogue, FindsDebiansEnglishModel) {
  // The second root is the per-user one; nullopt keeps models of the user running the tests out of
  // the result.
  const auto catalogue = ModelCatalogue::scan({kSystemModels, std::nullopt});
  const InstalledModel* english = catalogue.find("en-US");
  ASSERT_NE(english, nullptr);
  EXPECT_FALSE(english->perUser);
  EXPECT_EQ(english->acousticModel, kDebianEnglish / "en-us");
  EXPECT_EQ(english->dictionary, kDebianEnglish / "cmudict-en-us.dict");
  // The phonetic model beside it is no language model.
  EXPECT_EQ(english->languageModel, kDebianEnglish / "en-us.lm.bin");
}

TEST(ModelCatalogue, ADirectoryMissingAnyFileIsNotInstalled) {
  for (const auto& missing : modelFiles()) {
    if (missing == "acoustic/noisedict") continue;  // optional
    SCOPED_TRACE(missing);
    // A fresh, otherwise complete model each time round, so the one removed file is the only
    // reason for it not to be listed.
    TempDir root;
    writeGarbageModel(root.path() / "fr-FR");
    fs::remove(root.path() / "fr-FR" / missing);
    EXPECT_TRUE(ModelCatalogue::scan({std::nullopt, root.path()}).models().empty());
  }
}

TEST(ModelCatalogue, AnEmptyFileCountsAsMissing) {
  TempDir root;
  writeGarbageModel(root.path() / "fr-FR");
  writeFile(root.path() / "fr-FR" / "acoustic" / "means", "");
  EXPECT_TRUE(ModelCatalogue::scan({std::nullopt, root.path()}).models().empty());
}

TEST(ModelCatalogue, MixtureWeightsServeInsteadOfSendump) {
  TempDir root;
  writeGarbageModel(root.path() / "fr-FR");
  // A rename, not a copy: sendump must be gone for the other file to stand in for it.
  fs::rename(root.path() / "fr-FR" / "acoustic" / "sendump",
             root.path() / "fr-FR" / "acoustic" / "mixture_weights");
  EXPECT_EQ(tagsOf(ModelCatalogue::scan({std::nullopt, root.path()})),
            std::vector<std::string>{"fr-FR"});
}

TEST(ModelCatalogue, PerUserModelsJoinAndOverrideTheSystemOnes) {
  TempDir root;
  writeGarbageModel(root.path() / "de");
  writeGarbageModel(root.path() / "en_us");  // the same language as Debian's "en-us"
  writeGarbageModel(root.path() / ".hidden");
  writeGarbageModel(root.path() / "not a language");
  writeFile(root.path() / "es-ES", "a file, not a directory");

  const auto catalogue = ModelCatalogue::scan({kSystemModels, root.path()});
  // Of the five entries only two count, and "en_us" takes the place of the system's model instead
  // of adding a second en-US.
  EXPECT_EQ(tagsOf(catalogue), (std::vector<std::string>{"de", "en-US"}));
  const InstalledModel* english = catalogue.find("en-US");
  ASSERT_NE(english, nullptr);
  EXPECT_TRUE(english->perUser);
  // The tag is normalised to en-US, but the directory keeps its spelling on disk.
  EXPECT_EQ(english->directory, root.path() / "en_us");
}

TEST(ModelCatalogue, UserRootFollowsTheDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the text getenv returned. After that, `saved` only tells
  // whether the variable was set at all, so that an unset one is unset again at the end.
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(defaultModelRoots().user, fs::path("/data/home/nelo-speech/models"));
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  // A relative XDG_DATA_HOME counts as unset, which leaves the default under the home directory.
  EXPECT_EQ(defaultModelRoots().user, fs::path(home) / ".local/share/nelo-speech/models");
  if (saved) {
    ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

TEST(PocketSphinxTranscription, AnswersFromTheCatalogue) {
  TempDir root;
  writeGarbageModel(root.path() / "de-DE");
  writeGarbageModel(root.path() / "fr-FR");
  // Without its dictionary fr-FR is incomplete, so it must be missing from both locale lists
  // below.
  fs::remove(root.path() / "fr-FR" / "words.dict");
  auto speech = makePocketSphinxTranscription({kSystemModels, root.path()}, {});

  const std::vector<Locale> expected{Locale{"de-DE"}, Locale{"en-US"}};
  EXPECT_EQ(speech->supportedLocales(), expected);
  EXPECT_EQ(speech->installedLocales(), expected);
  // A bare language finds the installed regional model.
  EXPECT_EQ(speech->supportedLocale(Locale{"en"}), Locale{"en-US"});
  EXPECT_EQ(speech->supportedLocale(Locale{"fr-FR"}), std::nullopt);

  const auto transcriber = speech->makeTranscriber(Locale{"en-US"}, {.volatileResults = true});
  EXPECT_EQ(speech->assetStatus({transcriber}), AssetStatus::installed);
  const auto request = speech->assetInstallationRequest({transcriber});
  ASSERT_TRUE(request.ok());
  // Success with a null request means there is nothing left to install.
  EXPECT_EQ(request.value(), nullptr);
  EXPECT_EQ(speech->bestAvailableAudioFormat({transcriber}),
            (AudioFormat{16000, 1, SampleFormat::float32}));

  // A transcriber can be made for a language without a model; it is the asset status that tells.
  const auto unknown = speech->makeTranscriber(Locale{"fr-FR"}, {});
  EXPECT_NE(speech->assetStatus({unknown}), AssetStatus::installed);
}

}  // namespace
}  // namespace nelo
