// The platform-free pieces of speaker enrolment: scoring, feature files, model files, keys.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/enrolment/adaptation.h"
#include "client/enrolment/held_back_check.h"
#include "client/enrolment/mixture_weights.h"
#include "client/enrolment/prompts.h"
#include "client/enrolment/stored_mean.h"
#include "client/enrolment/tool_runner.h"
#include "client/enrolment/word_errors.h"
#include "client/enrolment_input.h"
#include "client/enrolment_view.h"
#include "client/options.h"
#include "client/profile_trials.h"
#include "client/terminal_screen.h"

namespace nelo::client {
namespace {

namespace fs = std::filesystem;

// Exercises the parts of speaker enrolment that need no audio: word scoring, the choice of an
// adaptation, model and prompt files, tool runs, the enrolment screen, profile trials, keys and
// options. Tests that touch the disk share this fixture, which gives each a folder of its own and
// removes it with its contents afterwards. Input is built in memory or written there, passed to
// the function under test, and the result compared with literal values. What the view and the
// verdict report write goes through a pipe, and for the terminal view on into a simulated screen,
// so the checks are on what a user would see.
class EnrolmentFiles : public ::testing::Test {
 protected:
  // The process id and the test's name together make the path, so tests running side by side in
  // several processes don't remove each other's files.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("nelo-enrolment-pieces-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The temporary stream is destroyed at the end of its statement, which flushes and closes the
  // file before the path is handed to a reader. Binary mode keeps line ends such as "\r\n" as
  // given.
  fs::path write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return folder_ / name;
  }

  fs::path folder_;
};

// Four bytes in the machine's own order, or swapped. On a little-endian machine word(1, false) is
// 01 00 00 00 and word(1, true) is 00 00 00 01.
std::string word(uint32_t value, bool bigEndian) {
  if (bigEndian) value = __builtin_bswap32(value);
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

TEST(WordErrors, CountsTheFewestEdits) {
  struct Case {
    const char* said;
    const char* heard;
    size_t errors;
  };
  // The score is the smallest number of words substituted, dropped or added. "a b c d" heard as "b
  // c d e" costs 2, dropping "a" and adding "e", where comparing position by position would count
  // 4. Runs of spaces make no words of their own.
  const Case cases[] = {
      {"the cat sat", "the cat sat", 0},
      {"the cat sat", "the bat sat", 1},
      {"the cat sat", "the sat", 1},
      {"the cat sat", "the cat sat down", 1},
      {"the cat sat", "", 3},
      {"", "noise", 1},
      {"a b c d", "b c d e", 2},
      {"  the   cat ", "the cat", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wordErrors(c.said, c.heard), c.errors) << c.said << " | " << c.heard;
  }
}

// The value wanted is the first number after the parentheses on the "overall>" line, the average
// per frame, and not the total after it: 4530 frames at -146.1322 make about -661979. The "utt>"
// line has likelihoods too and must not be taken for it.
TEST(HeldBackFit, ReadsBwsOverallLikelihoodPerFrame) {
  const std::string log =
      "utt>    15                  prompt18  300    0   120 15  6 6 1.0e-102 -1.45e+02 -4.3e+04\n"
      "overall> stats 4530 (-0) -1.461322e+02 -6.619790e+05\n"
      "WARN: \"accum.c\", line 626: Over 500 senones never occur in the input data.\n";
  // value_or(0) turns a missing result into a failed comparison instead of an exception.
  EXPECT_DOUBLE_EQ(frameLikelihood(log).value_or(0), -146.1322);
  EXPECT_DOUBLE_EQ(frameLikelihood("overall> stats 9 (-1) -7.5 -67.5").value_or(0), -7.5);
  EXPECT_FALSE(frameLikelihood("ERROR: \"main.c\", line 1: bad transcription\n"));
  // With no frames the average is not a number. It has to come back as no value, since a NaN would
  // make every later comparison of fits false.
  EXPECT_FALSE(frameLikelihood("overall> stats 0 (-0) nan nan\n"));
  EXPECT_FALSE(frameLikelihood("overall> stats 4530 (-0)"));
}

TEST(AdaptationChoice, FewerHeldBackErrorsThenMapOnlyIfItFitsTheHeldBackSpeechBetter) {
  struct Case {
    size_t mean, mllr, map;
    bool mapFitsBetter;
    Adaptation kept;
    std::optional<Adaptation> fitAgainst;  // what MAP's fit was weighed against, if it was
  };
  using enum Adaptation;
  // MAP wins outright only with fewer errors than both others. In {3, 2, 2} it ties with MLLR, the
  // better of the other two, so the fit decides between them; in {2, 3, 2} the rival is the mean
  // instead. With {0, 0, 0} the mean and MLLR tie first, MLLR stands, and MAP is weighed against
  // that.
  const Case cases[] = {
      {3, 2, 1, false, map, {}},     // fewer errors decide
      {2, 3, 1, false, map, {}},     //
      {2, 2, 3, true, mllr, {}},     // a tie between the mean and MLLR keeps MLLR
      {3, 2, 2, false, mllr, mllr},  // a tie with the best of the others: the fit decides
      {3, 2, 2, true, map, mllr},    //
      {0, 0, 0, true, map, mllr},    //
      {2, 3, 2, false, mean, mean},  //
      {2, 3, 2, true, map, mean},    //
  };
  for (const auto& c : cases) {
    HeldBackErrors errors;
    errors.mean = c.mean;
    errors.mllr = c.mllr;
    errors.map = c.map;
    std::optional<Adaptation> against;
    // The callback notes which rival it was asked about. If it is not called, `against` stays
    // empty, so the second check below also proves that the error counts alone settled the case.
    const auto kept = chooseAdaptation(errors, [&](Adaptation other) {
      against = other;
      return c.mapFitsBetter;
    });
    EXPECT_EQ(kept, c.kept) << c.mean << " " << c.mllr << " " << c.map << " " << c.mapFitsBetter;
    EXPECT_EQ(against, c.fitAgainst) << c.mean << " " << c.mllr << " " << c.map;
  }
}

TEST(HeldBack, EveryFifthAndAtLeastOne) {
  struct Case {
    size_t count;
    std::vector<size_t> held;
  };
  // Indices count from 0, so every fifth recording is 4, 9, 14 and so on. Below five recordings
  // the last one is held back instead, as 3 is of 4. A single recording is not held back, as that
  // would leave nothing to adapt with.
  const Case cases[] = {{1, {}}, {2, {1}}, {4, {3}}, {5, {4}}, {12, {4, 9}}, {20, {4, 9, 14, 19}}};
  for (const auto& c : cases) {
    std::vector<size_t> held;
    for (size_t i = 0; i < c.count; ++i) {
      if (isHeldBack(i, c.count)) held.push_back(i);
    }
    EXPECT_EQ(held, c.held) << c.count << " recordings";
  }
}

// Ctrl-C during adaptation: a tool the run has given up on is never started, and one that is
// running is killed at once rather than left to finish.
TEST_F(EnrolmentFiles, AnAbandonedToolRunStartsNothingAndStopsTheRunningTool) {
  const fs::path started = folder_ / "started";
  // The run is abandoned from the outset, so the file its command would create must not appear.
  // The second half relies on that too, as it takes the same file for the sign that its own tool
  // is running.
  const ToolRun never{{"/bin/sh", "-c", "touch " + started.string()},
                      std::chrono::seconds(60),
                      folder_ / "never.log",
                      [] { return true; }};
  // A value returned by runTool is the account of what went wrong, so has_value() here means the
  // run failed as expected.
  EXPECT_TRUE(runTool(never).has_value());
  EXPECT_FALSE(fs::exists(started));

  // Atomic because the thread below sets it while runTool's callback reads it.
  std::atomic<bool> abandoned{false};
  // The touch comes first, to show that the tool has really begun. The exec puts sleep in the
  // shell's place under the same process id, so killing the tool ends the sleep and leaves no
  // child behind.
  const ToolRun sleeper{{"/bin/sh", "-c", "touch " + started.string() + "; exec sleep 60"},
                        std::chrono::seconds(120),
                        folder_ / "sleeper.log",
                        [&abandoned] { return abandoned.load(); }};
  std::thread user([&] {
    // Waits at most about 10 seconds (1000 times 10 ms) and then abandons the run anyway, so a
    // tool that fails to start cannot leave this thread looping.
    for (int i = 0; i < 1000 && !fs::exists(started); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    abandoned = true;
  });
  const auto began = std::chrono::steady_clock::now();
  const auto outcome = runTool(sleeper);
  // Joined before the ASSERT below, which returns from the test when it fails: destroying a thread
  // that is still joinable would end the whole program.
  user.join();
  EXPECT_TRUE(fs::exists(started));
  ASSERT_TRUE(outcome.has_value());
  // The wording tells an abandoned run from one that failed for another reason, such as its time
  // limit.
  EXPECT_NE(outcome->find("abandoned"), std::string::npos) << *outcome;
  // Only a hang bound: the tool itself would sleep for a minute.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
}

TEST(InitialMean, ReplacesTheModelsOwnAndKeepsEveryOtherSetting) {
  const std::string params = "-nfilt 25\n-cmn batch\n-cmninit 41.00,-5.29\n-varnorm no\n";
  // The values are written with four decimals and commas between them, on the line where the old
  // setting stood.
  EXPECT_EQ(withInitialMean(params, {53.5f, -3.25f}),
            "-nfilt 25\n-cmn batch\n-cmninit 53.5000,-3.2500\n-varnorm no\n");
  // Without a -cmninit line, one is added at the end. Where there are several, as in the next
  // check, a single one remains, so no older value can compete with the new one.
  EXPECT_EQ(withInitialMean("-nfilt 25\n", {1.0f}), "-nfilt 25\n-cmninit 1.0000\n");
  EXPECT_EQ(withInitialMean("-cmninit 1\n-cmninit 2\n", {3.0f}), "-cmninit 3.0000\n");
}

// A sendump as PocketSphinx's tools write it: length-prefixed header strings, a zero, the
// codeword and senone counts, then one byte per weight by feature, codeword and senone.
std::string sendump(const std::vector<std::string>& header, int32_t codewords, int32_t senones,
                    const std::string& levels) {
  std::string bytes;
  for (const auto& text : header) {
    // The length counts the closing zero byte: "feature_count 2" has 15 characters and is written
    // with length 16.
    bytes += word(uint32_t(text.size() + 1), false) + text + '\0';
  }
  // A length of zero ends the header strings, and the two counts follow directly.
  return bytes + word(0, false) + word(uint32_t(codewords), false) +
         word(uint32_t(senones), false) + levels;
}

TEST_F(EnrolmentFiles, SendumpWeightsQuantiseBackToTheirOwnLevels) {
  // Two features, two codewords, three senones.
  const std::string levels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, char(255)};
  // The 12 levels are 2 features by 2 codewords by 3 senones. A size that doesn't match the counts
  // is refused, as the next test shows with a truncated file.
  const auto file = write("sendump", sendump({"cluster_count 0", "feature_count 2"}, 2, 3, levels));
  auto read = readSendump(file);
  ASSERT_TRUE(std::holds_alternative<MixtureWeights>(read)) << std::get<std::string>(read);
  auto& weights = std::get<MixtureWeights>(read);
  ASSERT_EQ(weights.values.size(), 12u);
  // Walks the levels in the file's order, with the senone changing fastest. The order of the loops
  // matters: at() takes the senone first, and a reader that mixed up the axes would give the right
  // values in the wrong places.
  size_t next = 0;
  for (uint32_t feature = 0; feature < 2; ++feature) {
    for (uint32_t codeword = 0; codeword < 2; ++codeword) {
      for (uint32_t senone = 0; senone < 3; ++senone) {
        // What mk_s2sendump does to a weight: -log base 1.0001, 10 bits off, at most 255.
        const double weight = weights.at(senone, feature, codeword);
        // The shift drops the low 10 bits, so logarithms from 3072 to 4095 all give level 3. A
        // weight read back a hair below 3072 would give 2, so the reader has to keep clear of the
        // lower edge.
        const auto level = std::min(255, int(-std::log(weight) / std::log(1.0001)) >> 10);
        // Through unsigned char, because the last level, 255, would be -1 where char is signed.
        EXPECT_EQ(level, (unsigned char)levels[next++]) << senone << " " << feature;
      }
    }
  }
}

TEST_F(EnrolmentFiles, SendumpOfAnotherKindIsRefused) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each case has one thing wrong. "clustered" and "no-features" carry as many weight bytes as
  // their counts call for, so the header alone must get them refused. "truncated" needs 1 by 2 by
  // 2, that is 4 bytes, and has 3. "text" has no length prefix, so its first four letters would be
  // read as a huge length.
  const Case cases[] = {
      {"clustered", sendump({"cluster_count 16", "feature_count 1"}, 1, 2, "ab")},
      {"truncated", sendump({"feature_count 1"}, 2, 2, "abc")},
      {"no-features", sendump({"cluster_count 0"}, 1, 2, "ab")},
      {"text", "s3\nversion 1.0\n"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(std::holds_alternative<std::string>(readSendump(write(c.name, c.bytes)))) << c.name;
  }
}

// What an EnrolView writes, read back through a pipe; the times it shows as "#.# s".
class ViewOutput {
 public:
  ViewOutput() { EXPECT_EQ(::pipe(fds_), 0); }
  ~ViewOutput() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  // Takes what is waiting with a single read. The write end stays open, so on an empty pipe this
  // would block: call it only after the view has written something.
  std::string take() {
    std::string bytes(1 << 16, '\0');
    const ssize_t got = ::read(fds_[0], bytes.data(), bytes.size());
    // A failed read, -1, becomes an empty string instead of a huge size.
    bytes.resize(got > 0 ? size_t(got) : 0);
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Each row's closing time ("12.3 s") as "#.# s", so rows compare whatever the machine's speed.
std::vector<std::string> withoutTimes(std::vector<std::string> rows) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (auto& row : rows) {
    // At least six characters put the point at index 2 or later, so the digit looked up before it
    // is inside the row.
    if (!row.ends_with(" s") || row.size() < 6) continue;
    const size_t point = row.size() - 4;  // "D.D s": the point before the last digit
    if (row[point] != '.' || !digit(row[point + 1]) || !digit(row[point - 1])) continue;
    // Steps back over all the digits before the point. For "12.3 s" the point is at 2 and start
    // goes from 1 to 0, so both digits of the seconds are replaced.
    size_t start = point - 1;
    while (start > 0 && digit(row[start - 1])) --start;
    row = row.substr(0, start) + "#.# s";
  }
  return rows;
}

// The adaptation on a terminal: the readings make way for a screen of its own, whose list says
// which steps are done, which runs and how far it has come, redrawn in place.
TEST(EnrolScreen, TheAdaptationHasAScreenOfItsOwnWithEachStepsProgress) {
  ViewOutput output;  // a pipe: the view takes the usual 80 by 24
  test::TerminalScreen screen(80, 24);
  EnrolView view(output.fd(), /*terminal=*/true);
  // Passes on what was written since the last call, so the screen keeps its state from one check
  // to the next. Each call has to follow some output of the view, as take() waits on an empty
  // pipe.
  const auto show = [&] { screen.feed(output.take()); };
  view.prompt(20, 20, "The last prompt of all.", 20);
  view.recorded(2.5);
  show();
  view.beginAdapting(20, 4, "prompts");
  view.adapting({AdaptationStep::features});
  show();
  EXPECT_EQ(withoutTimes(screen.screenRows()),
            (std::vector<std::string>{
                "nelo-dictate: adapting the model to your voice   (Ctrl-C: give up)", "",
                "  [>] reading your 20 prompts                                            #.# s",
                "  [ ] measuring the average sound of your voice",
                "  [ ] moving the model's sounds towards your voice (MLLR)",
                "  [ ] refining each sound of the model (MAP)",
                "  [ ] trying the models on the 4 prompts held back",
                "  [ ] saving your voice profile and checking that it loads"}));
  // The prompt went up into the history, where the user can still scroll to it.
  const auto history = screen.scrollback();
  EXPECT_NE(std::find(history.begin(), history.end(), "  The last prompt of all."), history.end());

  // Beginning a step is what marks the one before it as done; no call says that a step has ended.
  // After these three and the check below, the first four rows therefore carry [x] and a time.
  for (const auto step : {AdaptationStep::mean, AdaptationStep::mllr, AdaptationStep::map}) {
    view.adapting({step});
  }
  // A repeated step is progress and not a new beginning: the second call moves the count from 0 to
  // 9 on the same row.
  view.adapting({AdaptationStep::check, 0, 20});
  view.adapting({AdaptationStep::check, 9, 20});
  show();
  EXPECT_EQ(withoutTimes(screen.screenRows()),
            (std::vector<std::string>{
                "nelo-dictate: adapting the model to your voice   (Ctrl-C: give up)", "",
                "  [x] reading your 20 prompts                                            #.# s",
                "  [x] measuring the average sound of your voice                          #.# s",
                "  [x] moving the model's sounds towards your voice (MLLR)                #.# s",
                "  [x] refining each sound of the model (MAP)                             #.# s",
                "  [>] trying the models on the 4 prompts held back            9 of 20    #.# s",
                "  [ ] saving your voice profile and checking that it loads"}));

  view.adapting({AdaptationStep::check, 20, 20});
  view.adapting({AdaptationStep::writing});
  view.saving();
  // Success closes the last step and takes the Ctrl-C hint off the title, as rows 0 and 7 show.
  view.endAdapting(true);
  view.line("");
  view.line("your voice profile is ready");
  show();
  const auto rows = withoutTimes(screen.screenRows());
  // The title, a blank row, six steps, another blank row and the message make 10. Checked with
  // ASSERT because the rows are indexed below.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0], "nelo-dictate: adapting the model to your voice");
  EXPECT_EQ(rows[6],
            "  [x] trying the models on the 4 prompts held back           20 of 20    #.# s");
  EXPECT_EQ(rows[7],
            "  [x] saving your voice profile and checking that it loads               #.# s");
  EXPECT_EQ(rows[9], "your voice profile is ready");
  // In place: no frame ever showed a row of the list twice, and none of it is in the history.
  for (const auto& frame : screen.frames()) {
    for (const char* words : {"reading your", "trying the models", "saving your"}) {
      EXPECT_LE(std::count_if(frame.begin(), frame.end(),
                              [&](const std::string& row) { return row.find(words) != row.npos; }),
                1)
          << words;
    }
  }
  for (const auto& row : screen.scrollback()) EXPECT_FALSE(row.starts_with("  [")) << row;
  EXPECT_EQ(screen.unknown(), std::vector<std::string>{});
}

// Elsewhere, one line as each step begins, and a step stopped short is no line of its own.
TEST(EnrolScreen, ScriptsGetALinePerStep) {
  ViewOutput output;
  EnrolView view(output.fd(), /*terminal=*/false);
  // With one dictation held back, the row reads "the dictation held back", without a number or a
  // plural.
  view.beginAdapting(2, 1, "dictations");
  view.adapting({AdaptationStep::features});
  // Goes from the features straight to MLLR. The steps passed over were not begun, so they get no
  // line.
  view.adapting({AdaptationStep::mllr});
  view.adapting({AdaptationStep::check, 0, 4});
  // Progress within a step writes nothing here, so a script's log doesn't grow with each trial.
  view.adapting({AdaptationStep::check, 3, 4});
  view.endAdapting(false);
  EXPECT_EQ(output.take(),
            "adapting the model to your voice\n"
            "adapting: reading your 2 dictations\n"
            "adapting: moving the model's sounds towards your voice (MLLR)\n"
            "adapting: trying the models on the dictation held back\n");
}

TEST_F(EnrolmentFiles, PromptsAreTheLinesThatAreNeitherBlankNorComments) {
  // Blanks are trimmed before a line is judged: that drops the "\r" of a Windows line end, makes a
  // row of spaces and tabs blank, and lets an indented "#" count as a comment.
  const auto file = write("prompts.txt",
                          "# what these are\n"
                          "please call me back\n"
                          "\n"
                          "   \t \n"
                          "  the weather is warmer  \r\n"
                          "  # an indented comment\n"
                          "the last one has no line feed");
  const auto read = readPrompts(file);
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(read))
      << std::get<std::string>(read);
  EXPECT_EQ(std::get<std::vector<std::string>>(read),
            (std::vector<std::string>{"please call me back", "the weather is warmer",
                                      "the last one has no line feed"}));
  // A file without a single prompt is an error with its own message, not an empty list, so a
  // caller that gets a list can count on at least one.
  const auto none = readPrompts(write("comments.txt", "# only this\n\n"));
  ASSERT_TRUE(std::holds_alternative<std::string>(none));
  EXPECT_NE(std::get<std::string>(none).find("holds no prompts"), std::string::npos);
  const auto missing = readPrompts(folder_ / "missing.txt");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_NE(std::get<std::string>(missing).find("cannot read"), std::string::npos);
}

// What nelo-dictate writes on a file descriptor, read back.
class WrittenText {
 public:
  WrittenText() { ::pipe(fds_); }
  ~WrittenText() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  // Closes the write end first, so the loop meets the end of the output instead of waiting for
  // more. That also makes it work when nothing was written, but fd() can't be written to
  // afterwards.
  std::string read() {
    ::close(fds_[1]);
    // Keeps the destructor from closing the old number again, which by then may belong to another
    // open file.
    fds_[1] = -1;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    return text;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(EnrolmentFiles, ANewProfileIsOnTrialUntilItsVerdictIsToldOnce) {
  // The trials live under XDG_DATA_HOME, so it points to the test's folder for the duration, away
  // from the user's own profiles.
  const char* saved = std::getenv("XDG_DATA_HOME");
  // A copy, since the pointer from getenv may no longer hold once setenv has changed the variable.
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  const fs::path trials = folder_ / "nelo-speech" / "trials";
  // Plays the judge by writing the verdict file. A stream doesn't create folders, so a profile
  // must have been put on trial first for the folder to exist.
  const auto verdict = [&](bool farWorse) {
    std::ofstream(trials / "en-US.json")
        << R"({"farWorse": )" << (farWorse ? "true" : "false")
        << R"(, "heard": "go forward ten meters", "said": "go for the leaders"})"
        << "\n";
  };

  // An empty string means success; anything else would be the error message.
  EXPECT_EQ(putProfileOnTrial("en-US"), "");
  EXPECT_EQ(profilesOnTrial(), std::vector<std::string>{"en-US"});
  EXPECT_EQ(
      fs::status(trials / "en-US").permissions() & (fs::perms::group_all | fs::perms::others_all),
      fs::perms::none);

  // The dictation took the trial to the judge: the verdict is waited for, and told once.
  fs::remove(trials / "en-US");
  // The verdict comes 300 ms late, so the report has to wait for it and can't merely look once.
  // The trial's own file is already gone by then, and the name passed to the call says what to
  // wait for.
  std::thread judge([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    verdict(true);
  });
  WrittenText told;
  reportProfileVerdicts({"en-US"}, told.fd());
  judge.join();
  const std::string text = told.read();
  EXPECT_NE(text.find("far worse"), std::string::npos) << text;
  EXPECT_NE(text.find("\"go for the leaders\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"go forward ten meters\""), std::string::npos) << text;
  EXPECT_NE(text.find("nelo-dictate --enrol --undo brings back"), std::string::npos) << text;
  // Removing the verdict once it is told is what keeps it from being told again.
  EXPECT_FALSE(fs::exists(trials / "en-US.json"));

  // A verdict of no harm goes without a word; so do the trial and verdict of an undone profile.
  verdict(false);
  WrittenText quiet;
  // No name is given to wait for, yet a verdict already lying there is still dealt with: the file
  // goes, and nothing is written.
  reportProfileVerdicts({}, quiet.fd());
  EXPECT_EQ(quiet.read(), "");
  EXPECT_FALSE(fs::exists(trials / "en-US.json"));
  EXPECT_EQ(putProfileOnTrial("en-US"), "");
  // Now both the trial and its verdict exist, and withdrawing the trial has to remove the two of
  // them to leave the folder empty.
  verdict(true);
  withdrawProfileTrial("en-US");
  EXPECT_TRUE(fs::is_empty(trials));

  // Unset and empty are different states, so the variable is put back as it was found. The checks
  // above are EXPECTs, which carry on after a failure, so this is reached even then.
  if (saved) {
    ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

TEST(EnrolKeys, TerminalKeysAndScriptLines) {
  using K = EnrolKey;
  // Byte by byte: Return goes on, r, f and q are redo, finish and quit, 0x03 is what Ctrl-C sends
  // when the terminal makes no signal of it, and x is ignored.
  EXPECT_EQ(decodeEnrolKeys("\rrfq\x03x"),
            (std::vector<K>{K::next, K::redo, K::finish, K::quit, K::quit}));
  // An Escape with nothing after it quits. Followed by "[A" it belongs to an arrow key, so the
  // whole sequence has to be taken together.
  EXPECT_EQ(decodeEnrolKeys("\x1b"), (std::vector<K>{K::quit}));
  // An arrow key is no Escape, and its letters are no requests.
  EXPECT_EQ(decodeEnrolKeys("\x1b[A"), (std::vector<K>{}));
  EXPECT_EQ(enrolKeyOfLine(""), K::next);
  EXPECT_EQ(enrolKeyOfLine("redo"), K::redo);
  EXPECT_EQ(enrolKeyOfLine("finish"), K::finish);
  EXPECT_EQ(enrolKeyOfLine("quit"), K::quit);
  // A line that is no request counts as an empty one and goes on; it is not an error.
  EXPECT_EQ(enrolKeyOfLine("something said"), K::next);
}

TEST(EnrolOptions, UndoAndPromptsGoWithEnrolAndLearnGoesAlone) {
  struct Case {
    std::vector<std::string> args;
    bool accepted;
  };
  // The refusals cover an option without its partner, a count that is too small or not whole, and
  // a value that is missing or unknown. In "--learn on --learn bogus" the second value is bad
  // though the first is good, so every occurrence has to be checked.
  const Case cases[] = {
      {{"--enrol", "--undo"}, true},
      {{"--enrol", "--prompts", "5"}, true},
      {{"--undo"}, false},
      {{"--prompts", "5"}, false},
      {{"--enrol", "--prompts", "1"}, false},
      {{"--enrol", "--prompts", "2.5"}, false},
      {{"--learn", "now"}, true},
      {{"--learn=off", "--locale", "de-DE"}, true},
      {{"--learn", "sometimes"}, false},
      {{"--learn", "on", "--learn", "bogus"}, false},
      {{"--learn"}, false},
      {{"--enrol", "--learn", "on"}, false},
  };
  for (const auto& c : cases) {
    const auto parsed = parseOptions(c.args);
    EXPECT_EQ(std::holds_alternative<Options>(parsed), c.accepted) << c.args.back();
  }
  const auto parsed = parseOptions({"--enrol", "--prompts=7"});
  ASSERT_TRUE(std::holds_alternative<Options>(parsed));
  EXPECT_EQ(std::get<Options>(parsed).prompts, 7u);
  EXPECT_EQ(std::get<Options>(parseOptions({"--learn", "on"})).learn, Options::Learn::on);
  // When the option is repeated with good values, the last one counts.
  EXPECT_EQ(std::get<Options>(parseOptions({"--learn", "on", "--learn", "off"})).learn,
            Options::Learn::off);
}

}  // namespace
}  // namespace nelo::client
