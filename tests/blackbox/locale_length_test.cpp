// Languages of any length, from the command line and from the system: each reaches "start" and
// is reported there as unsupported, never read or written past a buffer on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "support/event_lines.h"
#include "support/long_locales.h"
#include "support/sim_run.h"

namespace nelo::test {
namespace {

// The text as a tag differs at most in letter case and the subtag separator.
std::string folded(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c == '_' ? '-' : char(std::tolower(c)); });
  return text;
}

TEST(LocaleLength, AnyLengthFromEitherSourceIsUnsupportedAtStart) {
  struct BackEnd {
    const char* osVersion;
    std::string unsupported;
  };
  for (const BackEnd& backEnd :
       {BackEnd{"26.0.0", " is not supported by the on-device transcriber"},
        BackEnd{"15.0.0", " is not supported by the speech recognizer"}}) {
    for (const size_t length : kLocaleLengths) {
      for (const std::string& name : longLocaleNames(length)) {
        for (const bool fromCommandLine : {true, false}) {
          SCOPED_TRACE(std::string(backEnd.osVersion) + " " + std::to_string(length) +
                       (fromCommandLine ? " --locale " : " system ") + name.substr(0, 40));
          HostProcess::Options options;
          Json system = {{"osVersion", backEnd.osVersion}, {"locale", "de_DE"}};
          if (fromCommandLine) {
            options.args = {"--locale", name};
          } else {
            system["locale"] = name;
          }
          SimRun run(scenarioWith({{"system", system}}), options);
          auto& host = run.host();
          host.writeLine(R"({"cmd":"start"})");
          const std::vector<Json> events = host.readAll();
          EXPECT_EQ(host.waitForExit(), 1);
          ASSERT_EQ(events.size(), 3u) << "ready, preparing, the error";
          EXPECT_EQ(describe(events[1]), "state preparing");
          EXPECT_EQ(events[2].value("code", ""), "locale_unsupported");
          EXPECT_EQ(folded(events[2].value("message", "")), folded(name + backEnd.unsupported));
        }
      }
    }
  }
}

}  // namespace
}  // namespace nelo::test
