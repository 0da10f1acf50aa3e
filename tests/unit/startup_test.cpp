/*
 * Runs a table of argument lists through operandOf for two flags, expecting an exact,
 * case-sensitive match whose next element is returned as is.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

namespace nelo {
namespace {

TEST(OperandOf, TakesTheArgumentAfterTheFirstWholeMatch) {
  struct Case {
    std::vector<std::string> args;
    // Here nullopt means no operand was found, while an empty string is an operand that was given
    // but empty.
    std::optional<std::string> locale;
    std::optional<std::string> device;
  };
  // In the fourth row "--device" counts twice: it is the operand of "--locale" and also the flag
  // that yields "mic".
  const std::vector<Case> cases = {
      {{"prog"}, std::nullopt, std::nullopt},
      {{"prog", "--locale"}, std::nullopt, std::nullopt},
      {{"prog", "--locale", "de-DE", "--locale", "fr-FR"}, "de-DE", std::nullopt},
      {{"prog", "--locale", "--device", "mic"}, "--device", "mic"},
      {{"prog", "--locale", ""}, "", std::nullopt},
      {{"prog", "--locale=de-DE"}, std::nullopt, std::nullopt},
      {{"prog", "--LOCALE", "de-DE"}, std::nullopt, std::nullopt},
      {{"prog", "--device"}, std::nullopt, std::nullopt},
      {{"prog", "--device", "a", "--device", "b"}, std::nullopt, "a"},
      {{"--locale", "de-DE"}, "de-DE", std::nullopt},  // the program path counts too
  };
  for (const auto& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the printed arguments tell which row
    // failed.
    EXPECT_EQ(operandOf(c.args, "--locale"), c.locale) << testing::PrintToString(c.args);
    EXPECT_EQ(operandOf(c.args, "--device"), c.device) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace nelo
