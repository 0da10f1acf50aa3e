// The input method's logic, on the simulator behind a field that records what it was asked to
// do: what reaches the field, when, and what never does.
#include <glib.h>
#include <gtest/gtest.h>
#include <ibus.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "ibus/dictation_engine.h"
#include "support/sim_run.h"

namespace nelo::ibus {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// A field as the engine object would serve it: what it shows and holds.
struct Field : InputContext {
  void commit(const std::string& text) override {
    commits.push_back(text);
    before += text;
  }
  void showPreedit(const std::string& text) override {
    preedit = text;
    if (!text.empty()) preedits.push_back(text);
  }
  void hidePreedit() override { preedit.clear(); }
  void showStatus(const std::string& text) override { status = text; }
  void hideStatus() override { status.clear(); }
  void deleteBeforeCursor(size_t characters) override {
    deleted += characters;
    before.resize(before.size() - std::min(before.size(), characters));  // ASCII in these tests
  }
  void showLanguages(const std::vector<std::string>& list,
                     const std::optional<std::string>& chosen) override {
    languages = list;
    chosenLanguage = chosen;
  }

  std::vector<std::string> commits;
  std::string before;  // the field's text, the cursor at its end
  std::string preedit;
  std::vector<std::string> preedits;
  std::string status;
  size_t deleted = 0;
  std::vector<std::string> languages;
  std::optional<std::string> chosenLanguage;
};

struct RecordingDesktop : Desktop {
  bool toClipboard(const std::string& text) override {
    clipboard.push_back(text);
    return true;
  }
  void notify(const std::string& summary, const std::string&) override {
    notices.push_back(summary);
  }
  std::vector<std::string> clipboard;
  std::vector<std::string> notices;
};

constexpr guint kChord = IBUS_CONTROL_MASK | IBUS_SHIFT_MASK;

// Runs the GLib loop until `done`, or fails after the limit (which only a hang reaches).
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The simulator as the engine, on scenarios of the test's own, with its journal; the user's
// folders in a temporary folder.
class DictationEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nelo-ibus-engine-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "NELO_SIM_SCENARIO",
                             "NELO_SIM_JOURNAL", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    ::setenv("NELO_SIM_JOURNAL", journalFile().c_str(), 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    useScenario(dictation("Go forward 10 meters"));
  }
  void TearDown() override {
    engine_.reset();
    for (const auto& [name, value] : saved_) {
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    fs::remove_all(folder_);
  }

  // "Go" while listening, then `final` once finishing is asked for (the simulator delivers the
  // text as written: the engine's formatter has no part in it).
  static Json dictation(const std::string& final, Json overrides = Json::object()) {
    Json transcriber = {{"supported", {{"en-US", "en-US"}, {"de-DE", "de-DE"}}},
                        {"installedLocales", {"en-US", "de-DE"}},
                        {"results",
                         {{{"after", "start"}, {"ms", 50}, {"text", "Go"}},
                          {{"after", "finalize"}, {"ms", 20}, {"text", final}, {"final", true}}}},
                        {"endMs", 50}};
    for (const auto& [key, value] : overrides.items()) transcriber[key] = value;
    return test::scenarioWith(
        {{"audio",
          {{"segments", {{{"tone", {{"hz", 440}, {"amplitude", 0.5}}}, {"seconds", 60}}}}}},
         {"transcriber", transcriber}});
  }

  // The scenario the next dictations run on.
  void useScenario(const Json& scenario) {
    const fs::path file = folder_ / ("scenario" + std::to_string(++scenarios_) + ".json");
    std::ofstream(file) << scenario.dump();
    ::setenv("NELO_SIM_SCENARIO", file.c_str(), 1);
  }

  fs::path journalFile() const { return folder_ / "journal"; }
  std::vector<Json> calls(const std::string& call) const {
    std::vector<Json> found;
    std::ifstream journal(journalFile());
    for (std::string line; std::getline(journal, line);) {
      const Json entry = Json::parse(line, nullptr, false);
      if (entry.is_object() && entry.value("call", "") == call) found.push_back(entry);
    }
    return found;
  }

  DictationEngine& engine(std::chrono::milliseconds fieldReturnWait = 60s,
                          std::optional<std::string> language = std::nullopt) {
    if (!engine_) {
      EngineSetup setup;
      setup.enginePath = NELO_SIM_EXECUTABLE;
      setup.fieldReturnWait = fieldReturnWait;
      setup.language = std::move(language);
      engine_ = std::make_unique<DictationEngine>(setup, desktop_);
    }
    return *engine_;
  }

  // Gives `field` the focus, as IBus does: focus, what it reports of itself, then its text.
  void focus(Field& field, const std::string& name, bool reportsText = true) {
    engine().focusIn(field, name, "gtk3-im:test");
    engine().setReportsText(reportsText);
    engine().setSecret(false);
    if (reportsText) engine().setFieldText({field.before, ""});
  }

  bool pressKey() {
    const bool handled = engine().processKey({IBUS_KEY_space, kChord});
    engine().processKey({IBUS_KEY_space, kChord | IBUS_RELEASE_MASK});
    return handled;
  }

  // One dictation from the key to the committed text, in the focused field.
  void dictate(Field& field) {
    const size_t commits = field.commits.size();
    speak(field);
    ASSERT_TRUE(runUntil([&] { return field.commits.size() > commits; }));
  }

  // The key, the transcript shown, the key again, and the dictation over.
  void speak(Field& field) {
    listen(field);
    ASSERT_TRUE(pressKey());
    ASSERT_TRUE(allEnded());
  }

  // The key, and the transcript shown in the field.
  void listen(Field& field) {
    ASSERT_TRUE(pressKey());
    ASSERT_TRUE(runUntil([&] { return !field.preedit.empty(); }));
  }

  bool allEnded() {
    return runUntil([&] { return engine().dictationsRunning() == 0; });
  }

  fs::path folder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  int scenarios_ = 0;
  RecordingDesktop desktop_;
  std::unique_ptr<DictationEngine> engine_;
};

TEST_F(DictationEngineTest, TheTranscriptIsPreeditThenTheFinalTextGoesIn) {
  Field field;
  field.before = "Hello.";
  focus(field, "/ic/1");
  EXPECT_TRUE(calls("requestMicrophoneAccess").empty()) << "the focus alone opened nothing";
  listen(field);
  EXPECT_EQ(field.preedit, " Go");  // placed as it will go in
  EXPECT_NE(field.status.find("listening"), std::string::npos) << field.status;
  ASSERT_TRUE(pressKey());
  ASSERT_TRUE(runUntil([&] { return !field.commits.empty(); }));
  EXPECT_EQ(field.commits, std::vector<std::string>{" Go forward 10 meters"});
  EXPECT_EQ(field.preedit, "");
  EXPECT_EQ(field.status, "");
  ASSERT_TRUE(allEnded());
  EXPECT_EQ(calls("reserve").at(0).value("locale", ""), "en-US");  // from LANG
}

TEST_F(DictationEngineTest, EscapeCancelsAndNothingOfItEverGoesIn) {
  Field field;
  focus(field, "/ic/1");
  // A result the recogniser still delivers while it cancels.
  Json scenario = dictation("Go forward 10 meters", {{"cancelMs", 100}});
  scenario["transcriber"]["results"].push_back({{"after", "cancel"}, {"ms", 0}, {"text", "Go on"}});
  useScenario(scenario);
  listen(field);
  EXPECT_TRUE(engine().processKey({IBUS_KEY_Escape, 0}));
  EXPECT_EQ(field.preedit, "");
  ASSERT_TRUE(allEnded());
  EXPECT_EQ(field.preedits, std::vector<std::string>{"Go"});
  EXPECT_EQ(field.preedit, "");
  // The next dictation's text is the only one that reaches the field.
  useScenario(dictation("Next one"));
  dictate(field);
  ASSERT_TRUE(allEnded());
  EXPECT_EQ(field.commits, std::vector<std::string>{"Next one"});
  // Without a dictation, Escape is the application's.
  EXPECT_FALSE(engine().processKey({IBUS_KEY_Escape, 0}));
}

TEST_F(DictationEngineTest, APasswordFieldStartsNoEngineAndSaysWhy) {
  Field field;
  focus(field, "/ic/1");
  engine().setSecret(true);
  EXPECT_TRUE(pressKey());
  EXPECT_NE(field.status.find("password"), std::string::npos) << field.status;
  EXPECT_EQ(engine().dictationsRunning(), 0u);
  EXPECT_FALSE(fs::exists(journalFile())) << "an engine ran for a password field";
}

TEST_F(DictationEngineTest, AFieldTurningSecretEndsTheDictationWithoutItsText) {
  Field field;
  focus(field, "/ic/1");
  listen(field);
  engine().setSecret(true);
  ASSERT_TRUE(allEnded());
  EXPECT_TRUE(field.commits.empty());
  EXPECT_EQ(field.preedit, "");
}

TEST_F(DictationEngineTest, AFieldThatLostTheFocusGetsItsTextWhenItComesBack) {
  Field first, other;
  first.before = "Hello.";
  focus(first, "/ic/1");
  listen(first);
  engine().focusOut("/ic/1");
  focus(other, "/ic/2");
  // The focus loss stopped the dictation; its text waits, and the other field gets none of it.
  ASSERT_TRUE(allEnded());
  EXPECT_TRUE(other.commits.empty());
  EXPECT_TRUE(other.preedits.empty());
  EXPECT_TRUE(first.commits.empty());
  engine().focusOut("/ic/2");
  // Reached with Tab, it comes back with its text selected, which the dictation would replace:
  // the text waits for the cursor.
  engine().focusIn(first, "/ic/1", "gtk3-im:test");
  engine().setReportsText(true);
  engine().setFieldText({first.before, "", true});
  ASSERT_TRUE(runUntil([&] { return g_main_context_iteration(nullptr, FALSE) == FALSE; }));
  EXPECT_TRUE(first.commits.empty());
  engine().setFieldText({first.before, ""});
  EXPECT_EQ(first.commits, std::vector<std::string>{" Go forward 10 meters"});
  EXPECT_TRUE(desktop_.clipboard.empty());
}

TEST_F(DictationEngineTest, AFieldThatDoesNotReportItsTextGetsItsTextAfterAShortWait) {
  Field first, other;
  focus(first, "/ic/1", false);
  listen(first);
  engine().focusOut("/ic/1");
  focus(other, "/ic/2");
  ASSERT_TRUE(allEnded());
  engine().focusOut("/ic/2");
  engine().focusIn(first, "/ic/1", "gtk3-im:test");
  engine().setReportsText(false);
  ASSERT_TRUE(runUntil([&] { return !first.commits.empty(); }));
  // As the engine wrote it: without the field's text there is nothing to place it by.
  EXPECT_EQ(first.commits, std::vector<std::string>{"Go forward 10 meters"});
}

TEST_F(DictationEngineTest, TextForAFieldThatNeverComesBackGoesToTheClipboard) {
  Field first, other;
  first.before = "Hello.";
  engine(300ms);
  focus(first, "/ic/1");
  listen(first);
  engine().focusOut("/ic/1");
  focus(other, "/ic/2");
  ASSERT_TRUE(runUntil([&] { return !desktop_.clipboard.empty(); }));
  EXPECT_EQ(desktop_.clipboard, std::vector<std::string>{"Go forward 10 meters"});
  EXPECT_EQ(desktop_.notices.size(), 1u);
  EXPECT_NE(other.status.find("clipboard"), std::string::npos) << other.status;
  EXPECT_TRUE(other.commits.empty());
  // Once on the clipboard, it is no longer the field's.
  engine().focusOut("/ic/2");
  focus(first, "/ic/1");
  ASSERT_TRUE(runUntil([&] { return g_main_context_iteration(nullptr, FALSE) == FALSE; }));
  EXPECT_TRUE(first.commits.empty());
}

TEST_F(DictationEngineTest, WhenIBusGoesTheTextIsKeptForTheUser) {
  Field field;
  focus(field, "/ic/1");
  listen(field);
  engine().shutDown();
  EXPECT_EQ(engine().dictationsRunning(), 0u);
  engine_.reset();
  std::ifstream kept(folder_ / "data" / "nelo-speech" / "unplaced-dictations.txt");
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "Go forward 10 meters\n");
  EXPECT_EQ(desktop_.notices.size(), 1u);
  EXPECT_TRUE(field.commits.empty());
}

TEST_F(DictationEngineTest, AnotherFieldBehindTheSameInputContextGetsNothing) {
  // A browser serves all of a page's fields with one input context: the field it comes back
  // to is the one the text is owed to only if it holds what that one held.
  Field field;
  field.before = "Hello.";
  engine(300ms);
  focus(field, "/ic/1");
  listen(field);
  engine().focusOut("/ic/1");
  ASSERT_TRUE(allEnded());
  field.before = "Search the web";
  focus(field, "/ic/1");
  ASSERT_TRUE(runUntil([&] { return !desktop_.clipboard.empty(); }));
  EXPECT_TRUE(field.commits.empty());
}

TEST_F(DictationEngineTest, ScratchThatTakesBackTheLastDictationAndNothingElse) {
  Field field;
  field.before = "Hello.";
  focus(field, "/ic/1");
  dictate(field);
  ASSERT_TRUE(allEnded());
  engine().setFieldText({field.before, ""});
  useScenario(dictation("Scratch that."));
  speak(field);
  EXPECT_EQ(field.deleted, std::string(" Go forward 10 meters").size());
  EXPECT_EQ(field.before, "Hello.");
  EXPECT_EQ(field.commits.size(), 1u) << "the words \"scratch that\" went in";
  // A second one has nothing left to take back: the field keeps its own text.
  engine().setFieldText({field.before, ""});
  speak(field);
  EXPECT_EQ(field.before, "Hello.");
  EXPECT_NE(field.status.find("nothing to take back"), std::string::npos) << field.status;
}

TEST_F(DictationEngineTest, TypingAfterADictationLeavesItThere) {
  Field field;
  focus(field, "/ic/1");
  dictate(field);
  ASSERT_TRUE(allEnded());
  engine().setFieldText({field.before + " and more", ""});
  useScenario(dictation("Scratch that."));
  speak(field);
  EXPECT_EQ(field.deleted, 0u);
}

// Each error as the person dictating reads it, with what to do about it; the field as it was.
TEST_F(DictationEngineTest, AnErrorIsShownInWordsAndTheFieldIsLeftAsItWas) {
  const struct {
    const char* what;
    Json scenario;
    std::optional<std::string> language;
    std::string status;
  } cases[] = {
      {"no microphone", test::scenarioWith({{"defaultDevice", nullptr}}), std::nullopt,
       "no microphone: connect one (or start the audio server)"},
      {"refused", test::scenarioWith({{"microphone", {{"access", false}}}}), std::nullopt,
       "the audio server refused the microphone: check its access rules"},
      {"no such language", dictation("x"), "fr-FR",
       "fr-FR is not supported by the on-device transcriber: choose an installed language in "
       "the input method's menu"},
      {"the engine fails", test::scenarioWith({{"engine", {{"startError", "wedged"}}}}),
       std::nullopt, "could not start: wedged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine_.reset();
    useScenario(c.scenario);
    Field field;
    engine(60s, c.language);
    focus(field, "/ic/1");
    ASSERT_TRUE(pressKey());
    ASSERT_TRUE(allEnded());
    EXPECT_NE(field.status.find(c.status), std::string::npos) << field.status;
    EXPECT_TRUE(field.commits.empty());
    EXPECT_TRUE(field.preedits.empty());
  }
}

TEST_F(DictationEngineTest, TheMenuListsTheInstalledLanguagesAndTheChoiceIsKept) {
  Field field;
  focus(field, "/ic/1");
  ASSERT_TRUE(runUntil([&] { return !field.languages.empty(); }));
  EXPECT_EQ(field.languages, (std::vector<std::string>{"en-US", "de-DE"}));
  EXPECT_EQ(field.chosenLanguage, std::nullopt);
  engine().chooseLanguage("de-DE");
  EXPECT_EQ(field.chosenLanguage, "de-DE");
  dictate(field);
  EXPECT_EQ(calls("reserve").at(0).value("locale", ""), "de-DE");
  // A new process of the input method remembers it.
  engine_.reset();
  Field again;
  focus(again, "/ic/2");
  EXPECT_EQ(again.chosenLanguage, "de-DE");
}

TEST_F(DictationEngineTest, TheSettingsLanguageServesUntilTheMenuChoosesOne) {
  Field field;
  engine(60s, "de-DE");
  focus(field, "/ic/1");
  dictate(field);
  ASSERT_TRUE(allEnded());
  engine().chooseLanguage("en-US");
  dictate(field);
  const auto reserved = calls("reserve");
  ASSERT_EQ(reserved.size(), 2u);
  EXPECT_EQ(reserved[0].value("locale", ""), "de-DE");
  EXPECT_EQ(reserved[1].value("locale", ""), "en-US");
}

TEST_F(DictationEngineTest, ThePhrasesFileGoesWithEveryStart) {
  fs::create_directories(folder_ / "config" / "nelo-speech");
  std::ofstream(folder_ / "config" / "nelo-speech" / "phrases") << "Nelo\nZoë Quist\n";
  Field field;
  focus(field, "/ic/1");
  dictate(field);
  const auto contexts = calls("setContext");
  ASSERT_EQ(contexts.size(), 1u);
  EXPECT_EQ(contexts[0]["contextualStrings"]["general"], Json({"Nelo", "Zoë Quist"}));
}

}  // namespace
}  // namespace nelo::ibus
