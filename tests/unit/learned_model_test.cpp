// The learned model's file: what the engine reads at every start must be exactly what
// nelo-dictate wrote for that language, or be refused whole with a reason; and putting one in
// place, undoing and forgetting it keep the user's files whole and private.
#include "storage/learned_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "support/scoped_environment.h"
#include "support/temporary_folder.h"

namespace nelo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::modeOf;

// Four unigrams and three bigrams, as the two counts say, with every bigram built from words of
// the unigrams. The tests below damage this text by search and replace, so a change here must keep
// the pieces they look for. The first match is the one replaced: "grafana\n" first occurs in the
// unigram line, so that is the line those cases spoil.
const std::string kArpa =
    "\\data\\\nngram 1=4\nngram 2=3\n\n\\1-grams:\n-99 <s> -0.3\n-0.5 </s>\n-0.4 kubernetes -0.2\n"
    "-0.6 grafana\n\n\\2-grams:\n-0.2 <s> kubernetes\n-0.1 kubernetes grafana\n-0.3 grafana "
    "</s>\n\n\\end\\\n";

LearnedModel model(std::string arpa = kArpa) {
  return {"en-US", {{"kubernetes", "Kubernetes"}}, std::move(arpa)};
}

// Changes the first occurrence only. A piece that is not found fails the test through EXPECT,
// since ASSERT cannot be used in a function that returns a value, and the text comes back
// unchanged: replacing at npos would throw.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(LearnedModelFile, ReadsBackWhatWasWritten) {
  const auto read = decodeLearnedModel(encodeLearnedModel(model()), "en-US");
  // Stops here on a failed read, before value() is asked of a result that holds an error.
  ASSERT_TRUE(read.ok()) << read.error().localizedDescription;
  EXPECT_EQ(read.value().languageTag, "en-US");
  EXPECT_EQ(read.value().spellings, model().spellings);
  EXPECT_EQ(read.value().arpa, kArpa);
}

// Damage a checksum catches, files of another kind or language, and bytes that a model written
// with a valid checksum must still never carry into the recogniser's reader.
TEST(LearnedModelFile, RefusesWhatItDidNotWriteForThisLanguage) {
  const std::string good = encodeLearnedModel(model());
  std::string flipped = good;
  // Flips one bit and keeps the length, so the size alone cannot give the damage away.
  flipped[flipped.size() / 2] ^= 0x04;
  // Damages the text before it is encoded, so the checksum is made over the damaged bytes and the
  // refusal has to come from the checks on the ARPA text itself.
  const auto withArpa = [](const std::string& from, const std::string& to) {
    return encodeLearnedModel(model(replaced(kArpa, from, to)));
  };
  // The NUL case needs the s suffix, as a plain literal would end at "gra". The literals with
  // \x1b, \x85 and \xFF are split because a hex escape takes in every hex digit after it, and the
  // f and a of "fana" are such digits. In the case of four orders it is the fourth that goes too
  // far: the next test has a trigram count accepted.
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"nothing", "", "another kind or version"},
      {"an ARPA file", kArpa, "another kind or version"},
      {"another version", replaced(good, "words 1\n", "words 2\n"), "another kind or version"},
      {"another language", encodeLearnedModel({"fr-FR", {}, kArpa}), "is for fr-FR, not en-US"},
      {"a byte changed", flipped, "checksum"},
      {"cut short", good.substr(0, good.size() - 20), "checksum"},
      {"a NUL inside a word", withArpa("grafana\n", "gra\0fana\n"s), "a bad word"},
      {"an escape inside a word",
       withArpa("grafana\n",
                "gra\x1b"
                "fana\n"),
       "a bad word"},
      {"a C1 control inside a word",
       withArpa("grafana\n",
                "gra\xC2\x85"
                "fana\n"),
       "a bad word"},
      {"bytes that are not UTF-8",
       withArpa("grafana\n",
                "gra\xFF"
                "fana\n"),
       "a bad word"},
      {"a control character in a spelling",
       encodeLearnedModel({"en-US", {{"kubernetes", "Kuber\x07netes"}}, kArpa}), "a bad spelling"},
      {"fewer n-grams than counted", withArpa("ngram 2=3", "ngram 2=4"), "a bad 2-gram"},
      {"a word no unigram has", withArpa("grafana </s>", "grafana helm"),
       "an n-gram of unknown words"},
      {"a probability above one", withArpa("-0.6 grafana", "0.6 grafana"), "a bad probability"},
      {"a probability that is no number", withArpa("-0.6 grafana", "nan grafana"),
       "a bad probability"},
      {"an order it never writes", withArpa("ngram 2=3\n", "ngram 2=3\nngram 3=1\nngram 4=1\n"),
       "a bad n-gram count"},
      {"no end", withArpa("\\end\\\n", ""), "no \\end\\"},
      {"something after the end", withArpa("\\end\\\n", "\\end\\\nmore\n"), "bytes after the end"},
  };
  for (const auto& c : cases) {
    // Names the row in any failure below. The ASSERT leaves the whole test, so the rows after one
    // that wrongly decodes are not tried.
    SCOPED_TRACE(c.what);
    const auto read = decodeLearnedModel(c.bytes, "en-US");
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().localizedDescription.find(c.reason), std::string::npos)
        << read.error().localizedDescription;
  }
}

// A trigram is accepted only if its first two words are a listed bigram. "<s> kubernetes grafana"
// has "<s> kubernetes" and passes; "<s> grafana kubernetes" would need "<s> grafana", which is not
// there. All its words are unigrams, so it is the history that refuses it and not an unknown word.
TEST(LearnedModelFile, TrigramsNeedTheirHistory) {
  // The inner call adds the count and the outer one the section before \end\, so that the two
  // agree.
  const std::string withTrigram =
      replaced(replaced(kArpa, "ngram 2=3\n", "ngram 2=3\nngram 3=1\n"), "\n\\end\\",
               "\n\\3-grams:\n-0.1 <s> kubernetes grafana\n\n\\end\\");
  EXPECT_TRUE(decodeLearnedModel(encodeLearnedModel(model(withTrigram)), "en-US").ok());
  const std::string orphan =
      replaced(withTrigram, "<s> kubernetes grafana", "<s> grafana kubernetes");
  const auto read = decodeLearnedModel(encodeLearnedModel(model(orphan)), "en-US");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().localizedDescription,
            "the learned language model is damaged (an n-gram without its history)");
}

// Points XDG_DATA_HOME at a temporary folder, so installing and forgetting never touch the models
// of whoever runs the tests. The members depend on their order: root_ is taken from folder_, and
// home_ from root_.
class LearnedModelPlace : public testing::Test {
 protected:
  // Which model the engine would read now: its first spelling names it.
  std::string current() {
    // Keeps three outcomes apart: a file that was refused, a successful read that found no model,
    // and a model.
    const auto read = readLearnedModel(*learnedModelFile("en-US"), "en-US");
    if (!read.ok()) return "error: " + read.error().localizedDescription;
    if (!read.value()) return "none";
    return read.value()->spellings.at(0).second;
  }
  static LearnedModel named(const std::string& name) { return {"en-US", {{"name", name}}, kArpa}; }

  const test::TemporaryFolder folder_{"nelo-learned"};
  const fs::path root_ = folder_.path();
  const test::ScopedEnvironment home_{{{"XDG_DATA_HOME", root_.string()}}};
};

TEST_F(LearnedModelPlace, LivesInItsLanguagesFolderApartFromThePerUserModels) {
  EXPECT_EQ(learnedModelFile("en-US"), root_ / "nelo-speech/learned/en-US/learned.lm.bin");
  // Both spellings must reach one file, or a language could have two learned models.
  EXPECT_EQ(learnedModelFile("en_us"), learnedModelFile("en-US"));
  EXPECT_EQ(previousLearnedModelFile("en-US"),
            root_ / "nelo-speech/learned/en-US/learned.lm.bin.previous");
  // A tag becomes a folder name, so one that could climb out of the learned folder, add a level or
  // hide the folder gets no path at all.
  for (const char* tag : {"", "..", "../en-US", "en/US", ".hidden"}) {
    EXPECT_FALSE(learnedModelFile(tag)) << tag;
  }
}

TEST_F(LearnedModelPlace, InstallUndoAndForget) {
  EXPECT_EQ(current(), "none");
  EXPECT_EQ(undoLearnedModel("en-US")->localizedDescription, "nothing was learned in en-US");

  // Install and undo return an error or nothing, so false means success.
  ASSERT_FALSE(installLearnedModel(named("first")));
  EXPECT_EQ(current(), "first");
  EXPECT_EQ(modeOf(learnedModelFile("en-US")->parent_path()), 0700u);
  EXPECT_EQ(modeOf(*learnedModelFile("en-US")), 0600u);
  // A first install has no predecessor, and undo says so rather than removing the only model.
  EXPECT_EQ(undoLearnedModel("en-US")->localizedDescription,
            "the learned model replaced none: there is nothing to undo");

  ASSERT_FALSE(installLearnedModel(named("second")));
  EXPECT_EQ(current(), "second");
  EXPECT_EQ(modeOf(*previousLearnedModelFile("en-US")), 0600u);
  // Undo brings the first back; a second undo takes it back again.
  EXPECT_FALSE(undoLearnedModel("en-US"));
  EXPECT_EQ(current(), "first");
  EXPECT_FALSE(undoLearnedModel("en-US"));
  EXPECT_EQ(current(), "second");

  // The previous one kept is always the one just replaced.
  ASSERT_FALSE(installLearnedModel(named("third")));
  // Before the third install, "second" was current and "first" was the one kept. Installing
  // replaces the kept one with "second", so undo leads there and not back to "first".
  EXPECT_FALSE(undoLearnedModel("en-US"));
  EXPECT_EQ(current(), "second");

  const auto forgot = forgetLearnedModel("en-US");
  ASSERT_TRUE(forgot.ok());
  // The value tells whether there was anything to remove: true now, false on the repeat below,
  // which is still no error.
  EXPECT_TRUE(forgot.value());
  EXPECT_EQ(current(), "none");
  EXPECT_FALSE(fs::exists(*previousLearnedModelFile("en-US")));
  EXPECT_FALSE(forgetLearnedModel("en-US").value());
  // Nothing but the two files was ever left in the folder.
  EXPECT_TRUE(fs::is_empty(learnedModelFile("en-US")->parent_path()));
}

TEST_F(LearnedModelPlace, ReadingIsBounded) {
  ASSERT_FALSE(installLearnedModel(named("first")));
  {
    // The limit is added to a file that already has bytes, so the total is over it by the size of
    // the model. The stream closes with this block, which flushes it before the read.
    std::ofstream grow(*learnedModelFile("en-US"), std::ios::app);
    grow << std::string(kLargestLearnedModel, 'x');
  }
  EXPECT_EQ(current(), "error: the learned language model is larger than any it could be");
}

}  // namespace
}  // namespace nelo
