// What storage knows about the files of a model: the folder names of languages, what makes a
// model folder complete, and the checksums that tell a damaged per-user model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "storage/language_folders.h"
#include "storage/model_checksums.h"
#include "storage/model_folders.h"
#include "support/temporary_folder.h"

namespace nelo {
namespace {

namespace fs = std::filesystem;

class ModelFolderFiles : public testing::Test {
 protected:
  // Opening the stream empties an existing file, and it follows a link: writing to a linked name
  // changes the link's target.
  static void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // A complete model folder of small files.
  static fs::path model(const fs::path& folder) {
    // Each file holds its own name, so no two have the same bytes.
    for (const char* file :
         {"acoustic/feat.params", "acoustic/mdef", "acoustic/means", "acoustic/variances",
          "acoustic/transition_matrices", "acoustic/sendump", "words.dict", "words.lm.bin"}) {
      write(folder / file, std::string("bytes of ") + file);
    }
    return folder;
  }

  test::TemporaryFolder folder_{"nelo-model-files"};
  const fs::path root_ = folder_.path();
};

// A folder name is turned into the canonical tag whatever its case or separator, and one that
// names no language gives nothing, so stray folders are passed over.
TEST(LanguageFolders, NameEachLanguageByItsCanonicalTag) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"en-US", "en-US"},
      {"en-us", "en-US"},
      {"en_US", "en-US"},
      {"EN-us", "en-US"},
      {"zh-hant-tw", "zh-Hant-TW"},
      {"de", "de"},
      {"sr_RS@latin", "sr-Latn-RS"},
      {".en-US.previous", std::nullopt},  // hidden: staged or kept folders
      {"not a language", std::nullopt},
      {"..", std::nullopt},
      {"en/../..", std::nullopt},
      {"", std::nullopt},
      {"123", std::nullopt},
  };
  for (const auto& [name, tag] : cases) {
    EXPECT_EQ(languageOfFolderName(name), tag) << name;
  }
  // These functions canonicalise the tag themselves, so callers may pass it as they got it; a tag
  // that is no language gives no path instead of one outside the folder.
  EXPECT_EQ(languageFolder("/data/dictations", "en_us"), fs::path("/data/dictations/en-US"));
  EXPECT_EQ(languageFolder("/data/dictations", "../x"), std::nullopt);
  // The flag keeps the user's and the system's model of one language from sharing a stored mean.
  EXPECT_EQ(storedMeanFile("/cache", "en-us", true), fs::path("/cache/cepstral-mean-en-US-user"));
  EXPECT_EQ(storedMeanFile("/cache", "en-US", false),
            fs::path("/cache/cepstral-mean-en-US-system"));
  EXPECT_EQ(learnedLanguageModelFile("/data/learned", "de-de"),
            fs::path("/data/learned/de-DE/learned.lm.bin"));
}

TEST_F(ModelFolderFiles, AFolderOfALanguageSpeltTwoWaysIsTheOneNamedByTheTag) {
  model(root_ / "en-us");
  model(root_ / "en-US");
  model(root_ / "fr_FR");
  // Three folders but two languages: "en-US" wins over "en-us", while "fr_FR" has no rival and is
  // listed under the tag fr-FR, with its paths still using the name on disk.
  const auto folders = modelFoldersIn(root_);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].tag, "en-US");
  EXPECT_EQ(folders[0].folder, root_ / "en-US");
  EXPECT_EQ(folders[1].tag, "fr-FR");
  EXPECT_EQ(folders[1].files.languageModel, root_ / "fr_FR" / "words.lm.bin");

  // Asked for as a user or a locale names it.
  for (const char* requested : {"en", "en_US.UTF-8", "en-GB", "EN-us"}) {
    // A bare language, an encoding suffix and even another region all lead to the one English
    // folder; a language without a folder finds none.
    const auto found = findModelFolder(root_, requested);
    ASSERT_TRUE(found) << requested;
    EXPECT_EQ(found->folder, root_ / "en-US") << requested;
  }
  EXPECT_FALSE(findModelFolder(root_, "de"));
}

TEST_F(ModelFolderFiles, ChecksumsTellAModelAsInstalledFromOneChangedSince) {
  using Verdict = ChecksumVerdict::Kind;
  // A model without a record is neither intact nor changed, so it has a verdict of its own.
  EXPECT_EQ(verifyModelChecksums(model(root_ / "unrecorded")).kind, Verdict::unrecorded);

  // The first row is the control that must stay intact. "words.dicX" is as long as "words.dict",
  // so sizes alone would miss it, and the file put where the link was has the bytes of the link's
  // target, so only its kind differs.
  const std::pair<const char*, std::function<void(const fs::path&)>> changes[] = {
      {"nothing", [](const fs::path&) {}},
      {"a file cut short", [](const fs::path& m) { fs::resize_file(m / "acoustic/sendump", 3); }},
      {"a file of the same size, other bytes",
       [](const fs::path& m) { write(m / "words.dict", "bytes of words.dicX"); }},
      {"a file removed", [](const fs::path& m) { fs::remove(m / "acoustic/means"); }},
      {"a file added", [](const fs::path& m) { write(m / "other.dict", "x"); }},
      {"a link pointed elsewhere",
       [](const fs::path& m) {
         // A link cannot be created over an existing name.
         fs::remove(m / "words.lm.bin");
         fs::create_symlink(m / "acoustic/mdef", m / "words.lm.bin");
       }},
      {"a link's target gone", [](const fs::path& m) { fs::remove(m / "system.lm.bin"); }},
      {"a file where a link was",
       [](const fs::path& m) {
         // Without this removal the write would go through the link and put the same bytes into
         // its target, changing nothing.
         fs::remove(m / "words.lm.bin");
         write(m / "words.lm.bin", "bytes of system.lm.bin");
       }},
      {"the record damaged", [](const fs::path& m) { write(m / kModelChecksumsFile, "junk"); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // Built anew for every row and removed at its end, so no change carries over into the next.
    const fs::path folder = model(root_ / "m");
    // As a profile links the system's language model.
    fs::remove(folder / "words.lm.bin");
    write(folder / "system.lm.bin", "bytes of system.lm.bin");
    fs::create_symlink(folder / "system.lm.bin", folder / "words.lm.bin");
    // The record has to be made once the link is in place and before the change, as it is what the
    // change is measured against.
    ASSERT_EQ(recordModelChecksums(folder), std::nullopt);
    change(folder);
    const auto verdict = verifyModelChecksums(folder);
    // Made a std::string because comparing two const char* would compare addresses.
    EXPECT_EQ(verdict.kind, std::string(what) == "nothing" ? Verdict::intact : Verdict::changed)
        << verdict.reason;
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace nelo
