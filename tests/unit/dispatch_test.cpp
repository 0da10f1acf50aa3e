/*
 * Feeds raw lines to parseCommand and checks what it makes of them: nothing for a line that is not
 * one JSON object with a known command, otherwise the kind, the contextual phrases and the number
 * of phrases left out. The two failures are kept apart: a bad line gives no command, while a bad
 * phrase list costs the list and leaves the command standing. Lines at the limits are built from
 * the parser's own constants, so they move along when a bound is changed.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>

namespace nelo {
namespace {

using Kind = Command::Kind;
using namespace std::string_literals;

// A row of the first two tables: a line and what it should parse to.
struct CommandLine {
  // A string with its own length, because some rows hold NUL bytes. Those rows need the s suffix
  // on their literals: without it the text would end at the first NUL and the row would test a
  // plain, valid command.
  std::string line;
  // Empty when the line must be refused.
  std::optional<Kind> kind;
  // Has a default so that rows about the command alone can leave it out.
  std::vector<std::string> contextual = {};
};

// The command name is matched by case and counts at the top level of the object alone. Space, tab
// and carriage return may stand around the object, as JSON allows, but a form feed may not, and
// neither may a second value or a stray bracket or comma.
TEST(ParseCommand, AcceptsOnlyObjectsNamingAKnownCommand) {
  const std::vector<CommandLine> cases = {
      {R"({"cmd":"start"})", Kind::start},
      {R"({"cmd":"stop"})", Kind::stop},
      {R"({"cmd":"cancel"})", Kind::cancel},
      {R"(  {"cmd" : "stop", "extra": [1, {"x": null}]}  )", Kind::stop},
      {R"({"cmd":"Stop"})", std::nullopt},
      {R"({"cmd":"STOP"})", std::nullopt},
      {R"({"cmd":"pause"})", std::nullopt},
      {R"({"cmd":1})", std::nullopt},
      {R"({"cmd":null})", std::nullopt},
      {R"({"command":"stop"})", std::nullopt},
      {R"([{"cmd":"stop"}])", std::nullopt},
      {R"({"cmd":"stop"}{"cmd":"cancel"})", std::nullopt},
      {R"({"cmd":"stop"} x)", std::nullopt},
      {R"("stop")", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"{\"cmd\":\"stop\"", std::nullopt},
      {"null", std::nullopt},
      {"{\"cmd\":\"st\xEF\xBF\xBDop\"}", std::nullopt},
      // A NUL byte, wherever it is, spoils the line: the reader must not stop at it.
      {"{\"cmd\":\"cancel\"}\0{\"cmd\":\"start\"}"s, std::nullopt},
      {"{\"cmd\":\"stop\"}\0garbage"s, std::nullopt},
      {"{\"cmd\":\"stop\"}\0"s, std::nullopt},
      {"\0{\"cmd\":\"stop\"}"s, std::nullopt},
      {"{\"cmd\":\"stop\",\"x\":\"\0\"}"s, std::nullopt},
      {"{\"cmd\":\"stop\"} \t\r", Kind::stop},
      {"{\"cmd\":\"stop\"}\f", std::nullopt},
      {R"({"cmd":"stop"}])", std::nullopt},
      {R"({"cmd":"stop"}})", std::nullopt},
      {R"({"cmd":"stop"},)", std::nullopt},
      {R"({"cmd":"stop"} 1)", std::nullopt},
      {R"({"cmd":"stop"}/)", std::nullopt},
      // The last of two equal keys counts, as a JSON object holds one value per key.
      {R"({"cmd":"cancel","cmd":"stop"})", Kind::stop},
      {R"({"cmd":"stop","cmd":1})", std::nullopt},
      {R"({"cmd":1,"cmd":"stop"})", Kind::stop},
      {R"({"x":{"cmd":"stop"}})", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto command = parseCommand(c.line);
    // Has to stop the test on a mismatch: once both sides agree, a parsed command means that the
    // expected kind is there to be dereferenced.
    ASSERT_EQ(command.has_value(), c.kind.has_value()) << c.line;
    if (command) {
      EXPECT_EQ(command->kind, *c.kind) << c.line;
    }
  }
}

// One item that is not a string drops the whole list: ["a",1,"b"] gives no phrases, not two.
// Strings are taken as they are, so blanks, repeats and empty ones stay. Of two equal keys the
// last decides even when it is unusable: ["a"] followed by 1 leaves nothing.
TEST(ParseCommand, TakesContextualStringsOnlyAsAnArrayOfStrings) {
  const std::vector<CommandLine> cases = {
      {R"({"cmd":"start"})", Kind::start, {}},
      {R"({"cmd":"start","contextualStrings":[]})", Kind::start, {}},
      {R"({"cmd":"start","contextualStrings":null})", Kind::start, {}},
      {R"({"cmd":"start","contextualStrings":"Nelo"})", Kind::start, {}},
      {R"({"cmd":"start","contextualStrings":7})", Kind::start, {}},
      {R"({"cmd":"start","contextualStrings":{"a":"b"}})", Kind::start, {}},
      {R"({"cmd":"start","contextualStrings":["a",1,"b"]})", Kind::start, {}},
      {R"({"cmd":"start","contextualStrings":["a",["b"]]})", Kind::start, {}},
      {R"({"cmd":"start","contextualStrings":["Nelo"," b ","Nelo",""]})",
       Kind::start,
       {"Nelo", " b ", "Nelo", ""}},
      {R"({"cmd":"start","contextualStrings":["caf\u00e9","a\/b"]})",
       Kind::start,
       {"caf\xC3\xA9", "a/b"}},
      {R"({"contextualStrings":["a"],"cmd":"start"})", Kind::start, {"a"}},
      {R"({"cmd":"start","contextualStrings":["a"],"contextualStrings":["b"]})",
       Kind::start,
       {"b"}},
      {R"({"cmd":"start","contextualStrings":["a"],"contextualStrings":1})", Kind::start, {}},
      {R"({"cmd":"start","contextualStrings":[1],"contextualStrings":["b"]})", Kind::start, {"b"}},
      {R"({"cmd":"start","x":["a"],"contextualStrings":["b"],"y":["c"]})", Kind::start, {"b"}},
      {R"({"cmd":"start","contextualStrings":["a",{"b":"c"}]})", Kind::start, {}},
      {R"({"cmd":"start","x":{"contextualStrings":["a"]}})", Kind::start, {}},
  };
  for (const auto& c : cases) {
    const auto command = parseCommand(c.line);
    ASSERT_TRUE(command) << c.line;
    EXPECT_EQ(command->contextual, c.contextual) << c.line;
  }
}

// A list past the bounds keeps its first phrases, up to the first that does not fit, and counts
// the rest; only a list that counts at all (strings only) reports any.
TEST(ParseCommand, KeepsContextualStringsWithinTheirBounds) {
  // Phrases go in without escaping, so they must not hold quotes or backslashes.
  const auto list = [](const std::vector<std::string>& phrases) {
    // This opening is 36 characters long, and the row with the spoiled list inserts its number at
    // offset 36, just behind the bracket. A change to this text has to change that offset too.
    std::string line = R"({"cmd":"start","contextualStrings":[)";
    for (size_t i = 0; i < phrases.size(); ++i) line += (i ? ",\"" : "\"") + phrases[i] + "\"";
    return line + "]}";
  };
  // Rounded down, so three of these fit whatever the bound is. With a bound of 100 they would be
  // 33 bytes each, 99 together.
  const std::string third(kMostContextualBytes / 3, 'x');
  // Makes the sum one more than the bound after two thirds: for 100 it is 35 bytes, and 33 + 33 +
  // 35 = 101. The "b" behind it would still fit by itself, yet counts as ignored, because keeping
  // ends at the first phrase that does not fit.
  const std::string oneByteOver(kMostContextualBytes - 2 * third.size() + 1, 'x');
  // One byte each, so that the number of phrases is what reaches its bound, not their bytes.
  const std::vector<std::string> most(kMostContextualPhrases, "a");
  std::vector<std::string> oneMore = most;
  oneMore.push_back("b");
  struct Case {
    const char* name;
    std::string line;
    size_t kept;
    size_t ignored;
  };
  // In the last row the first list uses up all the bytes. The "b" of the second is kept only if
  // the count starts again with each list.
  const std::vector<Case> cases = {
      {"as many as the bound", list(most), kMostContextualPhrases, 0},
      {"one phrase more", list(oneMore), kMostContextualPhrases, 1},
      {"the bytes of three thirds", list({third, third, third}), 3, 0},
      {"a byte more, and a short one after it", list({third, third, oneByteOver, "b"}), 2, 2},
      {"one phrase over the bytes alone", list({std::string(kMostContextualBytes + 1, 'x')}), 0, 1},
      {"a list spoiled by a number", list(oneMore).insert(36, "1,"), 0, 0},
      {"a second list counts alone",
       R"({"cmd":"start","contextualStrings":[")" + std::string(kMostContextualBytes, 'x') +
           R"("],"contextualStrings":["b"]})",
       1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto command = parseCommand(c.line);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->contextual.size(), c.kept);
    EXPECT_EQ(command->ignoredContextual, c.ignored);
  }
}

// Nesting is bounded, so a line of brackets costs one pass and no document; up to the bound a
// command is found as anywhere else.
TEST(ParseCommand, NestingDeeperThanTheBoundIsAParseError) {
  struct Case {
    size_t depth;  // of the deepest container, the command's object counted
    bool parsed;
  };
  // The depths on both sides of the bound show an error of one in either direction.
  for (const Case c : {Case{2, true}, Case{kDeepestNesting, true}, Case{kDeepestNesting + 1, false},
                       Case{100000, false}}) {
    // The object is one level itself and the arrays make up the rest: depth 2 gives
    // {"cmd":"stop","x":[]}.
    const size_t inner = c.depth - 1;
    const std::string line =
        "{\"cmd\":\"stop\",\"x\":" + std::string(inner, '[') + std::string(inner, ']') + "}";
    EXPECT_EQ(parseCommand(line).has_value(), c.parsed) << c.depth;
  }
  // These lines are never closed, so they would be refused at any bound. What counts is that 20
  // MiB of openings, of either kind, come to an answer: a parser calling itself for each one would
  // need a stack as deep as the line is long.
  EXPECT_FALSE(parseCommand(std::string(20 * 1024 * 1024, '[')));
  EXPECT_FALSE(parseCommand(std::string(20 * 1024 * 1024, '{')));
}

}  // namespace
}  // namespace nelo
