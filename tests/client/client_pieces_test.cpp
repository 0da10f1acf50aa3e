// The client's pure pieces: its command line, the keys, the events, and text for a terminal.
#include <gtest/gtest.h>

#include "client/device_list.h"
#include "client/dictation_loop.h"
#include "client/file_defaults.h"
#include "client/key_input.h"
#include "client/options.h"
#include "client/terminal_text.h"
#include "client/word_wrap.h"
#include "host/dictation.h"
#include "host/dictation_run.h"

namespace nelo::client {
namespace {

// A value may follow its option as the next argument or after an equals sign, and the list mixes
// both forms so that each is read by the same call.
TEST(ClientOptions, ReadsEachOptionInBothForms) {
  const auto parsed =
      parseOptions({"--locale", "de-DE", "--device=usb", "--phrase", "Nelo", "--phrase=a=b",
                    "--stop-after-seconds", "2.5", "--engine=/opt/e", "--list-devices"});
  ASSERT_TRUE(std::holds_alternative<Options>(parsed));
  const auto& options = std::get<Options>(parsed);
  EXPECT_EQ(options.locale, "de-DE");
  EXPECT_EQ(options.device, "usb");
  // Repeated --phrase options add up in the order given. Only the first equals sign splits an
  // argument, so "--phrase=a=b" yields the phrase "a=b".
  EXPECT_EQ(options.phrases, (std::vector<std::string>{"Nelo", "a=b"}));
  EXPECT_EQ(options.stopAfterSeconds, 2.5);
  EXPECT_EQ(options.engine, "/opt/e");
  EXPECT_TRUE(options.listDevices);
  // Only the locale and the device are handed on to the engine, in the two-argument form even
  // where the user wrote "--device=usb". Phrases are absent here because they travel in the start
  // command instead.
  EXPECT_EQ(engineArguments(options),
            (std::vector<std::string>{"--locale", "de-DE", "--device", "usb"}));
  // Options left unset add no arguments at all, not empty ones.
  EXPECT_EQ(engineArguments(std::get<Options>(parseOptions({}))), std::vector<std::string>{});
}

// Every refusal names the option or argument at fault word for word. The numbers cover zero, a
// negative, a number with trailing text ("2s") and infinity, which a plain conversion to double
// could let through.
TEST(ClientOptions, RefusesWhatItCannotUse) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--locale"}, "--locale needs a value"},
      {{"--list-devices=yes"}, "--list-devices takes no value"},
      {{"--stop-after-seconds", "0"},
       "--stop-after-seconds needs a positive number of seconds, not '0'"},
      {{"--stop-after-seconds", "-1"},
       "--stop-after-seconds needs a positive number of seconds, not '-1'"},
      {{"--stop-after-seconds", "2s"},
       "--stop-after-seconds needs a positive number of seconds, not '2s'"},
      {{"--stop-after-seconds", "inf"},
       "--stop-after-seconds needs a positive number of seconds, not 'inf'"},
      {{"de-DE"}, "unknown option 'de-DE'"},
  };
  for (const auto& [args, message] : cases) {
    const auto parsed = parseOptions(args);
    // This has to be fatal: std::get on the next line throws when the variant holds Options
    // instead.
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << message;
    EXPECT_EQ(std::get<UsageError>(parsed).message, message);
  }
}

// The settings file gives what the command line leaves open; a value of no use costs one line
// naming its place, and the option keeps its own default.
TEST(ClientOptions, TakeTheirDefaultsFromTheUsersFiles) {
  struct Case {
    const char* what;
    std::string settings;
    std::string phrases;
    std::vector<std::string> args;
    // An empty optional here and in the next line means that neither the command line nor the
    // settings file set the option, so it must come out unset.
    std::optional<std::string> locale, device;
    std::optional<double> silence, noSpeech, soundLevel;
    std::vector<std::string> phraseList;
    // Expected in this order: problems found while parsing the settings text, then values that
    // could not be used.
    std::vector<std::string> messages;
  };
  // Shared by two cases, so that the one with flags shows exactly which values they displace:
  // --silence=5 replaces the 2, while the 12 and the -40 still come from here.
  const std::string full =
      "language = en-GB\ndevice = usb\nsilence = 2\nno-speech = 12\nsilence-level = -40\n";
  // Phrases are replaced as a whole, not merged: with "--phrase Nelo" the file's "Ada" is gone.
  // Keys are case-sensitive, so "Language" passes as unknown. An empty "device =" leaves the
  // device unset without a message, whereas -60 lies below the -50 to 0 range and earns one.
  const std::vector<Case> cases = {
      {"no files", "", "", {}, {}, {}, {}, {}, {}, {}, {}},
      {"every key",
       full,
       "Zoë Quist\nAda\n",
       {},
       "en-GB",
       "usb",
       2,
       12,
       -40,
       {"Zoë Quist", "Ada"},
       {}},
      {"the command line wins, key by key",
       full,
       "Ada\n",
       {"--locale", "de-DE", "--silence=5", "--phrase", "Nelo"},
       "de-DE",
       "usb",
       5,
       12,
       -40,
       {"Nelo"},
       {}},
      {"the input method's keys and unknown ones pass in silence",
       "dictation-key = <Super>d\nLanguage = fr-FR\ncolour = blue\n",
       "",
       {},
       {},
       {},
       {},
       {},
       {},
       {},
       {}},
      {"values of no use keep the defaults",
       "silence = two\nsilence-level = -60\nno-speech = 0\ndevice =\nlanguage = en-US\n",
       "",
       {},
       "en-US",
       {},
       {},
       {},
       {},
       {},
       {"/cfg/settings:1: silence needs a positive number of seconds, not 'two'; its default is "
        "used",
        "/cfg/settings:2: silence-level needs a level in dBFS from -50 to 0 (such as -35), not "
        "'-60'; its default is used",
        "/cfg/settings:3: no-speech needs a positive number of seconds, not '0'; its default is "
        "used"}},
      {"a value of no use under a flag is not looked at",
       "silence = two\n",
       "",
       {"--silence", "1"},
       {},
       {},
       1,
       {},
       {},
       {},
       {}},
      {"the reader's own problems come first",
       "silence 2\nno-speech = x\n",
       "",
       {},
       {},
       {},
       {},
       {},
       {},
       {},
       {"/cfg/settings:1: not a setting (key = value, or # for a comment); skipped",
        "/cfg/settings:2: no-speech needs a positive number of seconds, not 'x'; its default is "
        "used"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Not const, because applyFileDefaults fills the gaps in place. The arguments of each case
    // must be valid, or std::get throws.
    auto options = std::get<Options>(parseOptions(c.args));
    // The settings and phrases come from the strings of the case; the two paths serve as labels,
    // and the first reappears in the expected messages as "/cfg/settings:1:".
    const auto messages = applyFileDefaults(options, parseUserSettings(c.settings, "/cfg/settings"),
                                            parseUserPhrases(c.phrases, "/cfg/phrases"));
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(options.locale, c.locale);
    EXPECT_EQ(options.device, c.device);
    EXPECT_EQ(options.silenceSeconds, c.silence);
    EXPECT_EQ(options.noSpeechSeconds, c.noSpeech);
    EXPECT_EQ(options.soundLevelDbfs, c.soundLevel);
    EXPECT_EQ(options.phrases, c.phraseList);
  }
}

TEST(ClientKeys, DecodesEnterCtrlCAndALoneEscape) {
  const std::vector<std::pair<std::string, std::vector<Key>>> cases = {
      {"\r", {Key::stop}},
      {"\n", {Key::stop}},
      {"\x03", {Key::cancel}},
      {"\x1b", {Key::cancel}},
      {"abc \x04\x1c", {}},
      {"\x1b[A", {}},                // cursor up
      {"\x1b[1;5C\r", {Key::stop}},  // ctrl-right, then Enter
      {"\x1bOP", {}},                // F1
      {"\x1b\x1b", {Key::cancel, Key::cancel}},
      {"\x1bx", {Key::cancel}},  // Alt-x: its Escape counts
      {"x\x03\r", {Key::cancel, Key::stop}},
  };
  for (const auto& [bytes, keys] : cases) {
    // PrintToString escapes the control bytes, so a failure message does not send them raw to the
    // terminal.
    EXPECT_EQ(decodeKeys(bytes), keys) << testing::PrintToString(bytes);
  }
}

TEST(ClientDictation, FollowsTheEvents) {
  struct Step {
    std::string line;
    Change change;
    Phase phase;
    std::string transcript;
  };
  // The order matters, since each step starts from the state the previous one left. An event that
  // changes nothing reports Change::none: progress 0 enters the download phase, 0.5 is a change of
  // progress, and the same 0.5 again is none. Malformed lines, wrong value types and unknown
  // states leave everything as it was.
  const std::vector<Step> steps = {
      {"not json", Change::none, Phase::starting, ""},
      {R"({"type":5})", Change::none, Phase::starting, ""},
      {R"(["ready"])", Change::none, Phase::starting, ""},
      {R"({"type":"ready"})", Change::phase, Phase::ready, ""},
      {R"({"type":"ready"})", Change::none, Phase::ready, ""},
      {R"({"state":"preparing","type":"state"})", Change::phase, Phase::preparing, ""},
      {R"({"type":"state","state":"downloading","progress":0})", Change::phase, Phase::downloading,
       ""},
      {R"({"type":"state","state":"downloading","progress":0.5})", Change::progress,
       Phase::downloading, ""},
      {R"({"type":"state","state":"downloading","progress":0.5})", Change::none, Phase::downloading,
       ""},
      {R"({"type":"state","state":"listening"})", Change::phase, Phase::listening, ""},
      {R"({"type":"state","state":"dreaming"})", Change::none, Phase::listening, ""},
      {R"({"type":"level","value":0.25})", Change::level, Phase::listening, ""},
      {R"({"type":"level","value":"loud"})", Change::none, Phase::listening, ""},
      {R"({"type":"partial","text":"go"})", Change::transcript, Phase::listening, "go"},
      {R"({"type":"partial","text":"go"})", Change::none, Phase::listening, "go"},
      {R"({"type":"partial","text":7})", Change::none, Phase::listening, "go"},
      {R"({"type":"state","state":"finalizing"})", Change::phase, Phase::finalizing, "go"},
      {R"({"type":"final","text":"go home"})", Change::phase, Phase::finished, "go home"},
      // The engine may still write a line on its way out; the dictation is over.
      {R"({"type":"partial","text":"late"})", Change::none, Phase::finished, "go home"},
      {R"({"type":"error","code":"engine_failed","message":"late"})", Change::none, Phase::finished,
       "go home"},
  };
  // One object lives through all the steps; a fresh one per step would lose the repeats and the
  // late events after the final.
  Dictation dictation;
  for (const auto& step : steps) {
    EXPECT_EQ(dictation.apply(step.line), step.change) << step.line;
    EXPECT_EQ(dictation.phase, step.phase) << step.line;
    EXPECT_EQ(dictation.transcript, step.transcript) << step.line;
  }
}

TEST(ClientDictation, KeepsTheErrorAndClampsNumbers) {
  Dictation dictation;
  // Out-of-range numbers are pulled to the nearest limit rather than dropped: 3 becomes 1.0 here,
  // and the level of -2 below becomes 0.0.
  dictation.apply(R"({"type":"state","state":"downloading","progress":3})");
  EXPECT_EQ(dictation.progress, 1.0);
  dictation.apply(R"({"type":"level","value":-2})");
  EXPECT_EQ(dictation.level, 0.0);
  dictation.apply(R"({"type":"state","state":"listening"})");
  // Progress belongs to the download alone, so entering another state clears it.
  EXPECT_EQ(dictation.progress, std::nullopt);
  EXPECT_EQ(dictation.apply(R"({"type":"error","code":"mic_denied","message":"no"})"),
            Change::phase);
  EXPECT_EQ(dictation.phase, Phase::failed);
  EXPECT_EQ(dictation.errorCode, "mic_denied");
  EXPECT_EQ(dictation.errorMessage, "no");
  // A failure ends the dictation just as a final does: the later "cancelled" must not replace the
  // failed phase.
  EXPECT_EQ(dictation.apply(R"({"type":"state","state":"cancelled"})"), Change::none);
}

// The commands are compared as text, so key order and spacing count too. Quotes inside a phrase
// are escaped for JSON, while "ë" stays as plain UTF-8.
TEST(ClientCommands, StartCarriesThePhrasesOnlyWhenThereAreSome) {
  EXPECT_EQ(host::startCommand({}), R"({"cmd":"start"})");
  EXPECT_EQ(host::startCommand({"Nelo", "Zoë \"Q\""}),
            R"({"cmd":"start","contextualStrings":["Nelo","Zoë \"Q\""]})");
}

TEST(ClientText, KeepsTextOnOneLineAndMeasuresIt) {
  struct Case {
    std::string text;
    std::string shown;
    size_t width;
  };
  const std::vector<Case> cases = {
      {"go forward", "go forward", 10},
      {"a\nb\tc\rd\x7f", "a b c d ", 8},
      {"\x1b[2J", " [2J", 4},
      {"Zoë", "Zoë", 3},
      {"x\u0085y\u009bz", "x y z", 5},  // C1 controls, which some terminals obey
      {"\xff\xc3(",
       "?"
       "?(",
       3},                         // ill-formed bytes
      {"\xed\xa0\x80", "???", 3},  // an encoded surrogate is ill-formed too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.text), c.shown) << testing::PrintToString(c.text);
    // The width is measured on the cleaned text and counts columns, not bytes: "Zoë" takes four
    // bytes but three columns.
    EXPECT_EQ(displayWidth(c.shown), c.width) << testing::PrintToString(c.text);
  }
}

TEST(ClientText, WrapsAtSpacesAndCutsOnlyWordsWiderThanARow) {
  using Rows = std::vector<std::string>;
  struct Case {
    std::string text;
    size_t width;
    Rows rows;
  };
  // A row may be filled exactly: "go forward" has 10 characters and fits a width of 10, and the
  // space at the break is dropped. Text that is empty or all spaces still gives one empty row,
  // never none. A width of 0 is treated like 1, which keeps the wrapping from standing still.
  const std::vector<Case> cases = {
      {"go forward ten meters", 10, {"go forward", "ten meters"}},
      {"go  forward", 20, {"go  forward"}},  // the spaces between two words stay
      {"  go  ", 10, {"go"}},
      {"", 5, {""}},
      {"   ", 5, {""}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"go abcdefghij", 4, {"go", "abcd", "efgh", "ij"}},
      {"abcde fg", 4, {"abcd", "e fg"}},  // the rest of a cut word takes words after it
      {"\u00e9\u00e9\u00e9\u00e9\u00e9",
       2,
       {"\u00e9\u00e9", "\u00e9\u00e9", "\u00e9"}},  // cut between characters, never inside
      {"abc", 0, {"a", "b", "c"}},                   // no room still moves on
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrapWords(c.text, c.width), c.rows)
        << testing::PrintToString(c.text) << " in " << c.width;
  }
  // A row as the terminal wraps it once narrowed.
  EXPECT_EQ(rowsTaken(0, 4), 1u);
  // The division rounds up: 8 columns fill two rows of 4, and a ninth opens a third. An empty row
  // still takes one.
  EXPECT_EQ(rowsTaken(8, 4), 2u);
  EXPECT_EQ(rowsTaken(9, 4), 3u);
  // A width of 0 counts as 1 here as well, matching wrapWords and avoiding a division by zero.
  EXPECT_EQ(rowsTaken(3, 0), 3u);
}

// The default device is marked with a star. Names start two columns after the longest uid:
// "alsa_input.usb" has 14 characters, so "VMIC" is followed by 12 spaces. The newline inside a
// name turns into a space, which keeps one device to one row.
TEST(ClientDevices, ListsTheReportsDevicesAligned) {
  EXPECT_EQ(deviceLines(nlohmann::json::parse(R"({"type":"availability","inputDevices":[
                {"uid":"VMIC","name":"Virtual mic","isDefault":true},
                {"uid":"alsa_input.usb","name":"USB\nheadset","isDefault":false}]})")),
            "* VMIC            Virtual mic\n"
            "  alsa_input.usb  USB headset\n");
  EXPECT_EQ(deviceLines(nlohmann::json::parse(R"({"type":"availability","inputDevices":[]})")),
            "no input devices\n");
}

}  // namespace
}  // namespace nelo::client
