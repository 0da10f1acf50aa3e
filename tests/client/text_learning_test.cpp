// nelo-dictate --learn-text, --learn-text --undo and --forget-text, as a script runs them (no
// terminal, standard input closed), on a temporary home: what it reads of the writing named, what
// it keeps, and what the engine then finds in its place.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "client/client_run.h"
#include "client/dictation_scenario.h"
#include "client/options.h"
#include "client/writing_files.h"
#include "storage/learned_model.h"
#include "support/scoped_environment.h"
#include "support/temporary_folder.h"

namespace nelo::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary home, and everything it learns passes through files there:
// write() makes the writing, dictate() runs the client over it, and learnedWords() reads the
// result from the test's own process. Successive dictate() calls in one test therefore build on
// each other, which the undo and refusal tests depend on.
class TextLearning : public testing::Test {
 protected:
  // `name` may contain folders, as in "site/deep/plain.txt"; the missing ones are created. The
  // stream is a temporary, so the text is flushed and the file closed before the path is returned
  // to a caller that hands it to the client.
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path file = root_ / "writing" / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
    return file;
  }

  struct Outcome {
    int status;
    std::string output;
    std::string errors;
  };
  // nelo-dictate on pipes, its standard input at its end.
  Outcome dictate(std::vector<std::string> args) {
    ClientRun run(dictationScenarioListeningFirst(/*download=*/false),
                  {.mode = ClientRun::Mode::pipes, .args = args, .inputFromNull = true});
    std::string output;
    // The output is drained before waiting for the exit, because a process blocks when it writes
    // to a full pipe that nobody reads.
    for (const auto& line : run.readAll()) output += line + "\n";
    const int status = run.waitForExit();
    return {status, output, run.standardError()};
  }

  // The learned model the engine would read now: its unigrams' words, or why there is none.
  std::string learnedWords() {
    // The whole ARPA text comes back, so callers look for words with holds() or compare two models
    // as strings. A failed read gives "error: ..." and an absent model "none", which keeps the two
    // apart in a failure message.
    const auto read = readLearnedModel(*learnedModelFile("en-US"), "en-US");
    if (!read.ok()) return "error: " + read.error().localizedDescription;
    if (!read.value()) return "none";
    return read.value()->arpa;
  }

  // The order of these three members matters: root_ is built from folder_ and environment_ from
  // root_, and members are initialised in the order they are declared.
  const TemporaryFolder folder_{"nelo-text-learning"};
  const fs::path root_ = folder_.path();
  const ScopedEnvironment environment_{
      {{"XDG_DATA_HOME", (root_ / "data").string()}, {"LC_ALL", "en_US.UTF-8"}}};
};

// The space before and the space or line end after make this a whole-word match: "and" is not
// found inside "brand", nor "terraform" in "terraform's".
bool holds(const std::string& arpa, const std::string& word) {
  return arpa.find(" " + word + "\n") != std::string::npos ||
         arpa.find(" " + word + " ") != std::string::npos;
}

// Writing is the user's own, in any language and any state: valid UTF-8 is kept as it is, and
// every byte that is not (cut short, overlong, a surrogate, past U+10FFFF) or is a control
// character becomes a space, so that nothing but text reaches the counts.
TEST(WritingText, KeepsValidUtf8AndTurnsEverythingElseIntoSpaces) {
  // Each rejected byte gives one space, not one per bad sequence: the two bytes c0 af after
  // "overlong " leave three spaces before the x, and the four bytes of the value past U+10FFFF
  // leave five. Spaces at the end of a line are dropped, so "cut \xc3" becomes "cut".
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"caf\xc3\xa9 na\xc3\xafve", "caf\xc3\xa9 na\xc3\xafve"},
      {"\xe2\x80\x9cquoted\xe2\x80\x9d", "\xe2\x80\x9cquoted\xe2\x80\x9d"},
      {"smile \xf0\x9f\x98\x80", "smile \xf0\x9f\x98\x80"},
      {"a\xff"
       "b",
       "a b"},
      {"cut \xc3", "cut"},
      {"overlong \xc0\xafx", "overlong   x"},
      {"overlong \xe0\x80\xafx", "overlong    x"},
      {"surrogate \xed\xa0\x80x", "surrogate    x"},
      {"beyond \xf4\x90\x80\x80x", "beyond     x"},
      {"c1 \xc2\x85x", "c1   x"},
      {"bell\x07 line\r\n", "bell  line"},
  };
  for (const auto& c : cases) {
    // The text ends with one line end and one empty line whether or not the input had a line end
    // of its own: "bell\x07 line\r\n" and "a\xff" "b" both finish with "\n\n".
    EXPECT_EQ(client::plainText("writing.txt", c.bytes), std::string(c.text) + "\n\n") << c.bytes;
  }
}

TEST_F(TextLearning, ReadsPlainTextMarkdownAndHtmlInFoldersAndTheKeptDictations) {
  write("notes.md",
        "# Deploying\n\nWe run Grafana on Kubernetes.\n\n```\nsecretcode --flag\n```\n\n"
        "- Ask [Okafor](https://example.com/okafor) first.\n");
  write("site/page.html",
        "<html><head><title>Kubernetes</title><script>hiddenscript()</script></head><body><p>"
        "Kubernetes runs &amp; scales Terraform&#39;s plans at 5 PM.</p></body></html>");
  write("site/deep/plain.txt", "Ansible and Kubernetes, on 2026-01-04.\n");
  write("site/photo.png", "pngwords pngwords");
  // A dictation the engine kept, where the user turned keeping on: the words it heard.
  const fs::path kept = root_ / "data/nelo-speech/dictations/en-US";
  fs::create_directories(kept);
  std::ofstream(kept / "0001.wav") << "RIFF";
  std::ofstream(kept / "0001.txt") << "deploy with helmfile\n";

  // One argument is a file and the other a folder, which is searched to any depth the test uses:
  // notes.md, page.html and deep/plain.txt make the three files counted, while photo.png is passed
  // over.
  const Outcome outcome = dictate(
      {"--learn-text", (root_ / "writing/notes.md").string(), (root_ / "writing/site").string()});
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_TRUE(outcome.output.starts_with("learnt ")) << outcome.output;
  EXPECT_NE(outcome.output.find("from 3 files and 1 kept dictations"), std::string::npos)
      << outcome.output;
  // Progress, a line a step on a pipe.
  EXPECT_NE(outcome.errors.find("learning 100%: done\n"), std::string::npos) << outcome.errors;

  const std::string arpa = learnedWords();
  // Some of these are spoken forms that appear nowhere in the writing: "5 PM" gives "p.m.", and
  // 2026-01-04 gives "january", "fourth", "twenty" and "six". "terraform's" needs the &#39; entity
  // decoded, and "helmfile" occurs only in the kept dictation.
  for (const char* word : {"grafana", "kubernetes", "okafor", "terraform's", "ansible", "helmfile",
                           "p.m.", "january", "fourth", "twenty", "six", "and"}) {
    EXPECT_TRUE(holds(arpa, word)) << word;
  }
  // One word for each thing to be left out: the fenced code block, the script element, the image's
  // bytes, the link's target and the name of an entity.
  for (const char* word : {"secretcode", "flag", "hiddenscript", "pngwords", "https", "amp"}) {
    EXPECT_FALSE(holds(arpa, word)) << word;
  }
  const auto model = readLearnedModel(*learnedModelFile("en-US"), "en-US");
  ASSERT_TRUE(model.ok() && model.value());
  // Kubernetes is capitalised in all three files; Grafana, Okafor, Terraform and Ansible appear
  // once each and get no spelling.
  EXPECT_EQ(model.value()->spellings,
            (std::vector<std::pair<std::string, std::string>>{{"kubernetes", "Kubernetes"}}));
}

TEST_F(TextLearning, UndoBringsBackTheModelItReplacedAndForgetRemovesBoth) {
  const auto learn = [&](const std::string& word) {
    return dictate({"--learn-text", write(word + ".txt", "We say " + word + " today.").string()});
  };
  ASSERT_EQ(learn("alpha").status, 0);
  ASSERT_EQ(learn("bravo").status, 0);
  EXPECT_TRUE(holds(learnedWords(), "bravo"));
  // Learning replaces the model instead of adding to it, so the first word is gone.
  EXPECT_FALSE(holds(learnedWords(), "alpha"));

  Outcome undone = dictate({"--learn-text", "--undo"});
  EXPECT_EQ(undone.status, 0) << undone.errors;
  EXPECT_TRUE(holds(learnedWords(), "alpha"));
  // Undo swaps the two models, so a second one returns to "bravo". The options are given in the
  // other order here to show that either is accepted.
  undone = dictate({"--undo", "--learn-text"});
  EXPECT_EQ(undone.status, 0) << undone.errors;
  EXPECT_TRUE(holds(learnedWords(), "bravo"));

  const Outcome forgot = dictate({"--forget-text"});
  EXPECT_EQ(forgot.status, 0);
  EXPECT_EQ(forgot.output, "what nelo-speech learnt of your writing in en-US is removed\n");
  EXPECT_EQ(learnedWords(), "none");
  EXPECT_EQ(dictate({"--forget-text"}).output, "nothing was learnt of your writing in en-US\n");
  // Had forgetting left the replaced model behind, this undo would bring it back and succeed.
  const Outcome nothing = dictate({"--learn-text", "--undo"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.errors, "nelo-dictate: nothing was learned in en-US\n");
}

TEST_F(TextLearning, RefusesWhatItCannotLearnAndChangesNothing) {
  ASSERT_EQ(dictate({"--learn-text", write("kept.txt", "Keep this.").string()}).status, 0);
  const std::string before = learnedWords();

  // More than it reads at once: a file that large is never read at all.
  const fs::path large = write("large.txt", "");
  // One byte over the limit, 33,554,433 in all, set by resizing so that the test need not write
  // them.
  fs::resize_file(large, (size_t(32) << 20) + 1);
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {"a path that is not there",
       {"--learn-text", (root_ / "missing").string()},
       "there is no file or folder "},
      {"too much writing",
       {"--learn-text", large.string()},
       "the writing named is more than 32 MB"},
      {"no words", {"--learn-text", write("marks.txt", "--- *** ...").string()}, ""},
      {"a folder without writing", {"--learn-text", (root_ / "data").string()}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = dictate(c.args);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.errors.find("nelo-dictate: " + std::string(c.error)), std::string::npos)
        << outcome.errors;
    // Comparing the whole model after every case shows that a refusal neither removes nor rewrites
    // what was learnt before.
    EXPECT_EQ(learnedWords(), before);
  }
}

TEST(TextLearningOptions, PathsFollowTheOptionAndUndoGoesWithIt) {
  using client::Options;
  using client::parseOptions;
  // The list of paths ends at the next option, so "en-US" goes to --locale and not to the paths.
  const auto paths = parseOptions({"--learn-text", "a.md", "notes", "--locale", "en-US"});
  ASSERT_TRUE(std::holds_alternative<Options>(paths));
  EXPECT_EQ(std::get<Options>(paths).learnText, (std::vector<std::string>{"a.md", "notes"}));
  EXPECT_EQ(std::get<Options>(paths).locale, "en-US");
  // --learn-text needs either paths or --undo, not both, and --undo means nothing without it.
  const struct {
    std::vector<std::string> args;
    bool accepted;
  } cases[] = {
      {{"--learn-text=notes.md"}, true},
      {{"--learn-text", "--undo"}, true},
      {{"--forget-text"}, true},
      {{"--learn-text"}, false},
      {{"--learn-text", "a.md", "--undo"}, false},
      {{"--learn-text", "a.md", "--enrol"}, false},
      {{"--learn-text", "a.md", "--forget-text"}, false},
      {{"--undo"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::holds_alternative<Options>(parseOptions(c.args)), c.accepted) << c.args.back();
  }
}

}  // namespace
}  // namespace nelo::test
