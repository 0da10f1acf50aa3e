// The user's settings for the input method, their phrases and the remembered language.
#include <gtest/gtest.h>
#include <ibus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ibus/input_settings.h"
#include "support/scoped_environment.h"
#include "support/temporary_folder.h"

namespace nelo::ibus {
namespace {

namespace fs = std::filesystem;

// A configuration folder of the test's own, as $XDG_CONFIG_HOME, for the test's duration.
class ConfigFolder : public testing::Test {
 protected:
  // Creates the folder on first use and replaces any earlier file of that name, as the stream
  // truncates it. The temporary stream closes at the end of its statement, so the text is on disk
  // before a reader opens the file.
  fs::path write(const std::string& name, const std::string& text) {
    fs::create_directories(root_ / "nelo-speech");
    const fs::path file = root_ / "nelo-speech" / name;
    std::ofstream(file) << text;
    return file;
  }

  // Declaration order matters: root_ is taken from folder_, and environment_ from root_.
  // Destruction runs in reverse, so environment_ goes before the folder it points into.
  const test::TemporaryFolder folder_{"nelo-ibus-settings"};
  const fs::path root_ = folder_.path();
  const test::ScopedEnvironment environment_{{{"XDG_CONFIG_HOME", root_.string()}}};
};

using InputSettingsTest = ConfigFolder;

TEST_F(InputSettingsTest, TheDictationKeyIsSettableAndABadOneIsNamedWithItsLine) {
  EXPECT_EQ(readInputSettings().dictationKey, defaultDictationKey());  // no file
  const auto file = write("settings",
                          "# keys for nelo-speech\n"
                          "\n"
                          "  dictation-key =  Super+F9  \n"
                          "silence = 2\n"
                          "language = en-GB\n"
                          "device = usb-headset\n");
  // Called without a path, the reader has to find the file through $XDG_CONFIG_HOME.
  const auto set = readInputSettings();
  EXPECT_EQ(set.dictationKey, (KeyChord{IBUS_KEY_F9, kSuper}));
  EXPECT_EQ(set.language, "en-GB");
  EXPECT_EQ(set.device, "usb-headset");
  EXPECT_TRUE(set.problems.empty());

  write("settings", "dictation-key = Ctrl+Nokey\nno equals sign\n");
  const auto bad = readInputSettings(file);
  EXPECT_EQ(bad.dictationKey, defaultDictationKey());
  // The reader's own problems first, then the input method's.
  ASSERT_EQ(bad.problems.size(), 2u);
  EXPECT_EQ(bad.problems[0].rfind(file.string() + ":2: ", 0), 0u) << bad.problems[0];
  EXPECT_EQ(bad.problems[1].rfind(file.string() + ":1: dictation-key: \"Ctrl+Nokey\"", 0), 0u)
      << bad.problems[1];
  EXPECT_NE(bad.problems[1].find("Ctrl+Shift+Space"), std::string::npos);
}

TEST_F(InputSettingsTest, PhrasesAreTheFilesLines) {
  EXPECT_TRUE(readPhrases().empty());
  // Five lines give three phrases: the empty and the blank one drop out, and the ends lose their
  // spaces and "\r", while inner spaces stay.
  write("phrases", "Nelo\n\n  \nZoë Quist\r\n  spaced out  \n");
  EXPECT_EQ(readPhrases(), (std::vector<std::string>{"Nelo", "Zoë Quist", "spaced out"}));
}

TEST_F(InputSettingsTest, TheLanguageChoiceIsKeptPrivately) {
  EXPECT_EQ(rememberedLanguage(), std::nullopt);
  // No write() came before, so the nelo-speech folder does not exist yet. The second call must
  // replace the first choice.
  ASSERT_TRUE(rememberLanguage("de-DE"));
  ASSERT_TRUE(rememberLanguage("en-GB"));
  EXPECT_EQ(rememberedLanguage(), "en-GB");
  struct stat status {};
  ASSERT_EQ(::stat((root_ / "nelo-speech" / "ibus-language").c_str(), &status), 0);
  // The mask drops the file type bits from st_mode; 0600 leaves reading and writing to the owner
  // alone.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace nelo::ibus
