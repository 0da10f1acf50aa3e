#include "app/dispatch.h"

#include <gtest/gtest.h>

namespace nelo {
namespace {

using Kind = Command::Kind;

struct CommandLine {
  std::string line;
  std::optional<Kind> kind;
  std::vector<std::string> contextual = {};
};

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
  };
  for (const auto& c : cases) {
    const auto command = parseCommand(c.line);
    ASSERT_EQ(command.has_value(), c.kind.has_value()) << c.line;
    if (command) {
      EXPECT_EQ(command->kind, *c.kind) << c.line;
    }
  }
}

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
  };
  for (const auto& c : cases) {
    const auto command = parseCommand(c.line);
    ASSERT_TRUE(command) << c.line;
    EXPECT_EQ(command->contextual, c.contextual) << c.line;
  }
}

TEST(ParseCommand, SurvivesDeeplyNestedInput) {
  const std::string deep =
      "{\"cmd\":\"stop\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  const auto command = parseCommand(deep);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->kind, Kind::stop);
  EXPECT_FALSE(parseCommand(std::string(1000000, '[')));
}

}  // namespace
}  // namespace nelo
