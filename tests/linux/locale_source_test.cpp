// The real engine takes its language from the command line or from the POSIX settings; a text of
// any length from any of them reaches "start", where it is reported as unsupported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "model_fixtures.h"
#include "support/host_process.h"
#include "support/long_locales.h"

namespace nelo::test {
namespace {

const std::vector<std::string> kLocaleVariables = {"LC_ALL", "LC_MESSAGES", "LANG"};

// The text as a tag differs at most in letter case and the subtag separator.
std::string foldedTag(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c == '_' ? '-' : char(std::tolower(c)); });
  return text;
}

TEST(LocaleSource, AnyLengthFromAnySourceIsUnsupportedAtStart) {
  const std::string unsupported = " is not supported by the on-device transcriber";
  TempDir data;  // no model of the machine's user takes part
  for (const size_t length : kLocaleLengths) {
    for (const std::string& name : longLocaleNames(length)) {
      for (const std::string source : {"--locale", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        SCOPED_TRACE(std::to_string(length) + " " + source + " " + name.substr(0, 40));
        HostProcess::Options options{.env = {{"XDG_DATA_HOME", data.path().string()}},
                                     .unsetEnv = kLocaleVariables};
        if (source == "--locale") {
          options.args = {"--locale", name};
        } else if (!name.empty()) {  // an empty variable counts as unset
          options.env[source] = name;
          std::erase(options.unsetEnv, source);
        }
        // With nothing set the system runs in the C locale, which is en-US, and that is
        // installed: an empty variable is the one case without an error.
        const bool defaultLocale = name.empty() && source != "--locale";
        HostProcess engine(NELO_SPEECH_EXECUTABLE, options);
        engine.writeLine(R"({"cmd":"start"})");
        if (defaultLocale) {
          EXPECT_TRUE(engine.readUntil(isEvent("state", "listening")));
          engine.closeInput();
          engine.readAll();
          EXPECT_EQ(engine.waitForExit(), 0);
          continue;
        }
        const std::vector<Json> events = engine.readAll();
        EXPECT_EQ(engine.waitForExit(), 1);
        ASSERT_EQ(events.size(), 3u) << "ready, preparing, the error";
        EXPECT_EQ(events[2].value("code", ""), "locale_unsupported");
        EXPECT_EQ(foldedTag(events[2].value("message", "")), foldedTag(name + unsupported));
      }
    }
  }
}

}  // namespace
}  // namespace nelo::test
