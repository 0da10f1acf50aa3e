// nelo-dictate as a person at a terminal sees it, through a pseudo-terminal.
#include <signal.h>

#include <algorithm>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "client/client_run.h"
#include "client/dictation_scenario.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

// The status rows in full, inner spacing included, because the tests compare whole rows with them.
// kFinishing names no keys, yet Ctrl-C still cancels in that state, as a case further down checks.
const std::string kWaiting = "nelo-dictate: waiting for the microphone   (Esc: cancel)";
const std::string kStarting = "nelo-dictate: starting   (Esc: cancel)";
const std::string kPreparing = "nelo-dictate: preparing   (Esc: cancel)";
const std::string kDownloading = "nelo-dictate: downloading the language model   (Esc: cancel)";
const std::string kListening = "nelo-dictate: listening   (Enter: stop   Esc: cancel)";
const std::string kFinishing = "nelo-dictate: finishing the transcript";

// The distinct values, in order, that the frames show in rows starting with `prefix`.
Lines seen(const ClientRun& run, const std::string& prefix) {
  // Only neighbouring repeats are merged: 25%, 25%, 50% gives two values, while a value that came
  // back after another would be listed again and fail the comparison. Frames are recorded when the
  // program erases, so a row that was drawn and never erased does not appear here.
  Lines values;
  for (const auto& frame : run.screen().frames()) {
    for (const auto& row : frame) {
      if (row.starts_with(prefix) && (values.empty() || values.back() != row)) {
        values.push_back(row);
      }
    }
  }
  return values;
}

// The local modes that have to be off while dictating: ICANON holds input back until a line ends,
// ECHO prints the keys, ISIG turns Ctrl-C into SIGINT, and IEXTEN gives keys such as Ctrl-V a
// special meaning.
constexpr tcflag_t kRawModeFlags = ICANON | ECHO | ISIG | IEXTEN;

// Follows one whole dictation, from the model download to the final text. The live screen is
// checked before Enter is typed; the states passed through are read afterwards from the recorded
// frames, so none can be missed by looking too late.
TEST(DictateOnATerminal, ShowsEachStateAndTheTranscriptInPlace) {
  ClientRun run(dictationScenario(/*download=*/true), {});
  const termios& before = run.initialTerminalSettings();
  ASSERT_TRUE(run.waitForRow("> go forward"));
  // The meter moves while the dictation listens. Not at a given moment: a level comes every
  // tenth of a second, and one the engine cannot write at once is skipped, so a loaded machine
  // may show the words first.
  ASSERT_TRUE(run.waitForScreen([](const TerminalScreen& screen) {
    const auto rows = screen.rows();
    return std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
      return row.starts_with("level ") && row.find('#') != row.npos;
    });
  })) << "the meter never moved";
  // While the dictation runs, keys come one at a time, unechoed, and Ctrl-C is a byte.
  EXPECT_EQ(run.terminalSettings().c_lflag & kRawModeFlags, 0u);
  EXPECT_FALSE(run.screen().cursorVisible());
  run.type("\r");
  EXPECT_EQ(run.waitForExit(), 0);

  // The comparison covers the scrollback too, so status, meter and progress rows must all have
  // been erased, and the text has lost its "> ".
  EXPECT_EQ(run.screen().rows(), Lines{"go forward ten meters"});
  EXPECT_EQ(seen(run, "nelo-dictate: "),
            (Lines{kWaiting, kStarting, kPreparing, kDownloading, kListening, kFinishing}));
  // The bar has 24 places, so 25% fills 6 of them and 50% fills 12.
  EXPECT_EQ(
      seen(run, "model "),
      (Lines{"model [------------------------] 0%", "model [######------------------] 25%",
             "model [############------------] 50%", "model [########################] 100%"}));
  EXPECT_EQ(seen(run, ">"), (Lines{">", "> go", "> go forward", "> go forward ten meters"}));
  // In place: every frame is one block, never a second copy of a row below the first.
  for (const auto& frame : run.screen().frames()) {
    // The ">" prefix also matches the row of an empty transcript, which has nothing after the
    // sign.
    for (const std::string prefix : {"nelo-dictate: ", "level ", "model ", ">"}) {
      EXPECT_LE(std::count_if(frame.begin(), frame.end(),
                              [&](const std::string& row) { return row.starts_with(prefix); }),
                1)
          << prefix;
    }
  }
  EXPECT_TRUE(run.screen().unknown().empty());
  EXPECT_TRUE(run.screen().cursorVisible());
  EXPECT_EQ(run.terminalSettings().c_lflag, before.c_lflag);
  EXPECT_EQ(run.calls("finalize").size(), 1u);
}

TEST(DictateOnATerminal, EndsWithOneLineAndTheTerminalAsItWas) {
  struct Step {
    std::string waitForRow;
    std::string keys;
  };
  struct Case {
    const char* what;
    Json scenario;
    std::vector<std::string> args;
    std::vector<Step> steps;
    std::string last;  // the only row left on the screen
    int status;
    const char* engineCall;  // what the engine must have been asked for, if anything
  };
  const Json micNeverAnswers = [] {
    Json scenario = dictationScenario();
    scenario["microphone"] = {{"access", "never"}};
    return scenario;
  }();
  const Json noDevices = [] {
    Json scenario = dictationScenario();
    scenario["devices"] = Json::array();
    scenario["defaultDevice"] = nullptr;
    return scenario;
  }();
  const Json noServer = [&noDevices] {
    Json scenario = noDevices;
    scenario["microphone"] = {{"access", true}, {"status", 0}};  // as when no server answers
    return scenario;
  }();
  const Json micDenied = [] {
    Json scenario = dictationScenario();
    scenario["microphone"] = {{"access", false}};
    return scenario;
  }();
  const std::vector<Case> cases = {
      {"Enter stops and the final text stays",
       dictationScenario(),
       {},
       {{"> go forward", "\r"}},
       "go forward ten meters",
       0,
       "finalize"},
      {"Ctrl-C cancels",
       dictationScenario(),
       {},
       {{"> go", "\x03"}},
       "cancelled",
       130,
       "cancelAndFinishNow"},
      {"Escape cancels",
       dictationScenario(),
       {},
       {{"> go", "\x1b"}},
       "cancelled",
       130,
       "cancelAndFinishNow"},
      {"an arrow key is not Escape",
       dictationScenario(),
       {},
       {{"> go forward", "\x1b[A\x1bOB\r"}},
       "go forward ten meters",
       0,
       "finalize"},
      {"Ctrl-C before the engine reads commands ends it",
       micNeverAnswers,
       {},
       {{kWaiting, "\x03"}},
       "cancelled",
       130,
       nullptr},
      {"Ctrl-C while finishing ends the engine",
       dictationScenario(false, {{"finalizeMs", 4000}}),
       {},
       {{"> go forward", "\r"}, {kFinishing, "\x03"}},
       "cancelled",
       130,
       nullptr},
      {"no microphone",
       noDevices,
       {},
       {},
       "error: could not start: no input device (engine_failed)\n"
       "the audio server has no microphone: connect one, or enable it\n"
       "(`pactl list short sources` lists what the server has)",
       1,
       nullptr},
      {"no audio server",
       noServer,
       {},
       {},
       "error: could not start: no input device (engine_failed)\n"
       "no audio server answers: start PulseAudio or PipeWire\n"
       "(most desktops start one by themselves; `pactl info` tells whether one runs)",
       1,
       nullptr},
      {"microphone access refused",
       micDenied,
       {},
       {},
       "error: microphone access was not granted (mic_denied)",
       1,
       nullptr},
      {"a language without a model",
       dictationScenario(),
       {"--locale", "fr-FR"},
       {},
       "error: fr-FR is not supported by the on-device transcriber (locale_unsupported)\n"
       "no language is installed: see \"Language models\" in nelo-speech's README",
       1,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClientRun run(c.scenario, {.args = c.args});
    const termios& before = run.initialTerminalSettings();
    for (const auto& step : c.steps) {
      ASSERT_TRUE(run.waitForRow(step.waitForRow)) << step.waitForRow;
      run.type(step.keys);
    }
    EXPECT_EQ(run.waitForExit(), c.status);
    Lines last;
    for (std::istringstream lines(c.last); std::getline(lines, last.emplace_back());) {
    }
    last.pop_back();
    EXPECT_EQ(run.screen().rows(), last);
    EXPECT_TRUE(run.screen().cursorVisible());
    EXPECT_TRUE(run.screen().unknown().empty());
    const termios after = run.terminalSettings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    if (c.engineCall != nullptr) {
      EXPECT_EQ(run.calls(c.engineCall).size(), 1u);
    }
  }
}

TEST(DictateOnATerminal, RedrawsAWrappedTranscriptWithoutLeavingRowsBehind) {
  const std::string longText =
      "one two three four five six seven eight nine ten eleven twelve thirteen";
  const Json scenario =
      dictationScenario(false, {{"results",
                                 {{{"after", "start"}, {"ms", 100}, {"text", longText}},
                                  {{"after", "start"}, {"ms", 400}, {"text", "one two"}}}}});
  ClientRun run(scenario, {.columns = 40});
  ASSERT_TRUE(run.waitForScreen([](const TerminalScreen& screen) {
    const auto rows = screen.rows();
    return !rows.empty() && rows.back() == "> one two";
  }));
  // The status line takes two rows at this width, the meter one, the transcript one again.
  const Lines rows = run.screen().rows();
  ASSERT_EQ(rows.size(), 4u) << testing::PrintToString(rows);
  EXPECT_EQ(Lines(rows.begin(), rows.begin() + 2),
            (Lines{"nelo-dictate: listening   (Enter: stop", "Esc: cancel)"}));
  EXPECT_TRUE(rows[2].starts_with("level ["));
  // Before, the long transcript had wrapped over two rows below them.
  const Lines longRows = {"> one two three four five six seven",
                          "  eight nine ten eleven twelve thirteen"};
  EXPECT_TRUE(std::any_of(
      run.screen().frames().begin(), run.screen().frames().end(), [&](const Lines& frame) {
        return frame.size() == 5 && Lines(frame.begin() + 3, frame.end()) == longRows;
      }));
  run.type("\x03");
  EXPECT_EQ(run.waitForExit(), 130);
  EXPECT_EQ(run.screen().rows(), Lines{"cancelled"});
}

TEST(DictateOnATerminal, ShowsControlCharactersInATranscriptAsSpaces) {
  // The newline, the ESC and U+0085, two bytes in UTF-8, each become one space, while "[2J" stays
  // as plain text. Sent as it is, ESC [2J would end up in unknown(), since TerminalScreen takes J
  // only without parameters. A raw carriage return in the final text would let "b" overwrite "a"
  // and leave "b".
  const Json scenario = dictationScenario(
      false, {{"results",
               {{{"after", "start"}, {"ms", 100}, {"text", "line one\nline two\x1b[2J\u0085x"}},
                {{"after", "finalize"}, {"ms", 20}, {"text", "a\rb"}, {"final", true}}}}});
  ClientRun run(scenario, {});
  ASSERT_TRUE(run.waitForRow("> line one line two [2J x"));
  // Enter as a line feed, where the other tests send a carriage return; it has to stop the
  // dictation too.
  run.type("\n");
  EXPECT_EQ(run.waitForExit(), 0);
  EXPECT_EQ(run.screen().rows(), Lines{"a b"});
  EXPECT_TRUE(run.screen().unknown().empty());
}

// A transcript of `count` words, "w1 w2 w3 ...", with one partial result per word.
Json growingTranscript(size_t count, std::string& text) {
  // Each result holds the text so far, not just the new word. The times run from 55 ms for w1 to
  // 3050 ms for w600, and `text` is left holding the full transcript for the caller.
  Json results = Json::array();
  text.clear();
  for (size_t i = 1; i <= count; ++i) {
    text += (i > 1 ? " w" : "w") + std::to_string(i);
    results.push_back({{"after", "start"}, {"ms", 50 + 5 * i}, {"text", text}});
  }
  results.push_back({{"after", "finalize"}, {"ms", 20}, {"text", text}, {"final", true}});
  return dictationScenario(false, {{"results", results}});
}

// A transcript many times the window's height, in a small window at whose top the block starts
// (as after "clear"): the block stays a row shorter than the window, and neither scrolling nor
// erasing (which tmux turns into history from the top left corner) puts any of it into the
// scrollback, however often the meter redraws it.
TEST(DictateOnATerminal, KeepsTheHeaderOnAScreenTheTranscriptOutgrows) {
  std::string text;
  ClientRun run(growingTranscript(600, text), {.columns = 60, .rows = 10});
  ASSERT_TRUE(run.waitForScreen([](const TerminalScreen& screen) {
    const auto rows = screen.screenRows();
    return !rows.empty() && rows.back().ends_with(" w600");
  })) << testing::PrintToString(run.screen().screenRows());
  const Lines rows = run.screen().screenRows();
  EXPECT_EQ(rows.size(), 9u);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], kListening);
  EXPECT_TRUE(rows[1].starts_with("level ["));
  EXPECT_GT(run.screen().frames().size(), 100u) << "the block was hardly redrawn";
  EXPECT_EQ(run.screen().scrollback(), Lines{});
  run.type("\r");
  EXPECT_EQ(run.waitForExit(), 0);
  EXPECT_TRUE(run.screen().unknown().empty());
}

TEST(DictateOnATerminal, RedrawsForANewSizeWithoutLeavingAnythingBehind) {
  struct Case {
    unsigned short columns;
    unsigned short rows;
    Lines block;
  };
  const std::vector<Case> cases = {
      // The terminal rewraps the old row mid-word over three rows, which must all go.
      {25, 24, {"nelo-dictate: waiting for", "the microphone   (Esc:", "cancel)"}},
      // A block is a row shorter than the screen.
      {20, 2, {"nelo-dictate:"}},
  };
  // While the engine waits for the microphone no event comes: only the resize can redraw.
  Json scenario = dictationScenario();
  scenario["microphone"] = {{"access", "never"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    ClientRun run(scenario, {});
    ASSERT_TRUE(run.waitForRow(kWaiting));
    run.resize(c.columns, c.rows);
    // A lower screen pushes rows into the scrollback, as a terminal does; none may stay on it.
    EXPECT_TRUE(run.waitForScreen([&c](const TerminalScreen& screen) {
      return screen.screenRows() == c.block;
    })) << testing::PrintToString(run.screen().screenRows());
    run.type("\x03");
    EXPECT_EQ(run.waitForExit(), 130);
  }
}

TEST(DictateOnATerminal, WrapsTheTranscriptBetweenWords) {
  const std::string text =
      "the quick brown fox jumps over the lazy dog while seventeen extraordinarily "
      "patient onlookers applaud";
  const Json scenario =
      dictationScenario(false, {{"results", {{{"after", "start"}, {"ms", 100}, {"text", text}}}}});
  ClientRun run(scenario, {.columns = 30});
  ASSERT_TRUE(run.waitForScreen([](const TerminalScreen& screen) {
    const auto rows = screen.rows();
    return !rows.empty() && rows.back().ends_with("applaud");
  })) << testing::PrintToString(run.screen().rows());
  std::set<std::string> words;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find(' ', start), text.size());
    words.insert(text.substr(start, end - start));
    start = end + 1;
  }
  const Lines rows = run.screen().rows();
  const auto first = std::find_if(rows.begin(), rows.end(),
                                  [](const std::string& row) { return row.starts_with("> "); });
  ASSERT_NE(first, rows.end());
  std::string joined;
  for (auto row = first; row != rows.end(); ++row) {
    EXPECT_LE(row->size(), 30u);
    std::istringstream split(row->substr(2));
    for (std::string word; split >> word;) EXPECT_TRUE(words.count(word)) << "split: " << word;
    joined += (joined.empty() ? "" : " ") + row->substr(2);
  }
  EXPECT_EQ(joined, text);
  run.type("\x03");
  EXPECT_EQ(run.waitForExit(), 130);
}

// What a person at the terminal, a desktop shortcut (SIGUSR1, as nelo-dictate --stop sends it)
// and the shell's job control can end a dictation with: what the shell captures, the status that
// tells a cancel from a dictation without words, and the terminal as it was, whatever ended it.
TEST(DictateCaptured, ShowsTheDictationOnTheTerminalAndGivesOnlyTheText) {
  struct Case {
    const char* what;
    std::string keys;    // typed, or
    int signal;          // sent to the client's process group
    std::string output;  // what the shell captures
    Lines last;          // what stays on the terminal
    int status;
  };
  const std::vector<Case> cases = {
      {"Enter", "\r", 0, "go forward ten meters\n", {}, 0},
      {"SIGUSR1", "", SIGUSR1, "go forward ten meters\n", {}, 0},
      {"Escape", "\x1b", 0, "", {"cancelled"}, 130},
      {"Ctrl-C", "\x03", 0, "", {"cancelled"}, 130},
      {"SIGINT", "", SIGINT, "", {"cancelled"}, 130},
      {"SIGTERM", "", SIGTERM, "", {"cancelled"}, 143},
      {"SIGHUP", "", SIGHUP, "", {"cancelled"}, 129},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClientRun run(dictationScenario(), {.mode = ClientRun::Mode::capture});
    const termios& before = run.initialTerminalSettings();
    ASSERT_TRUE(run.waitForRow("> go forward"));
    EXPECT_EQ(run.screen().rows().front(), kListening);
    EXPECT_FALSE(run.screen().cursorVisible());
    if (c.signal != 0) {
      run.signalGroup(c.signal);
    } else {
      run.type(c.keys);
    }
    EXPECT_EQ(run.waitForExit(), c.status);
    EXPECT_EQ(run.standardOutput(), c.output);
    EXPECT_EQ(run.screen().rows(), c.last);
    EXPECT_TRUE(run.screen().cursorVisible());
    const termios after = run.terminalSettings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  }
}

}  // namespace
}  // namespace nelo::test
