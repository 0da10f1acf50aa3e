// nelo-dictate --type: the typer the session offers, chosen at run time, and what happens when
// none works. The typers here are stand-ins on PATH that record what they were asked to type.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "client/client_run.h"
#include "client/dictation_scenario.h"
#include "client/typing.h"

namespace nelo::test {
namespace {

namespace fs = std::filesystem;
using client::Typer;
using client::typersFor;
using client::TypingSession;

const Typer kWtype{"wtype", {"--"}};
const Typer kXdotool{"xdotool", {"type", "--clearmodifiers", "--"}};

TEST(Typing, TheSessionChoosesTheTypers) {
  const auto having = [](std::vector<std::string> programs) {
    return [programs](const std::string& program) {
      return std::find(programs.begin(), programs.end(), program) != programs.end();
    };
  };
  const auto both = having({"wtype", "xdotool"});
  struct Case {
    TypingSession session;
    std::vector<Typer> typers;
  };
  const std::vector<Case> cases = {
      {{true, false, both}, {kWtype}},
      {{false, true, both}, {kXdotool}},
      // A Wayland session with X11 applications too: wtype first, xdotool if the compositor
      // refuses it.
      {{true, true, both}, {kWtype, kXdotool}},
      {{true, true, having({"xdotool"})}, {kXdotool}},
      {{true, false, having({"xdotool"})}, {}},
      {{false, false, both}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(typersFor(c.session), c.typers)
        << "wayland " << c.session.wayland << ", x11 " << c.session.x11;
  }
}

// A session of the test's making: its displays, and stand-ins for the typers that record their
// arguments in <folder>/<program>.typed and exit with the status given them.
class TypeIntoTheSession : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nelo-type-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    for (const char* name : {"PATH", "WAYLAND_DISPLAY", "DISPLAY"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Only the stand-ins: the machine's own typers are never run.
    ::setenv("PATH", folder_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("DISPLAY");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    fs::remove_all(folder_);
  }

  // A dictation of the shared scenario, stopped once its partials are in; its log lines.
  Lines dictate(int expectedStatus) {
    ClientRun run(dictationScenario(),
                  {.mode = ClientRun::Mode::pipes, .args = {"--type", "--log"}});
    Lines lines = run.readUntilLine("partial: go forward");
    run.closeInput();
    const Lines rest = run.readAll();
    lines.insert(lines.end(), rest.begin(), rest.end());
    EXPECT_EQ(run.waitForExit(), expectedStatus);
    errors_ = run.standardError();
    return lines;
  }

  void typer(const std::string& program, int status) {
    const std::string file = folder_ + "/" + program;
    std::ofstream(file) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << file << ".typed'\nexit "
                        << status << "\n";
    ::chmod(file.c_str(), 0755);
  }
  std::optional<std::string> typed(const std::string& program) const {
    std::ifstream file(folder_ + "/" + program + ".typed");
    if (!file) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  std::string folder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::string errors_;
};

TEST_F(TypeIntoTheSession, WaylandTakesWtypeAndFallsBackToXdotool) {
  typer("wtype", 0);
  typer("xdotool", 0);
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  ::setenv("DISPLAY", ":0", 1);
  dictate(0);
  EXPECT_EQ(typed("wtype"), "--|go forward ten meters|");
  EXPECT_EQ(typed("xdotool"), std::nullopt);
  // A compositor that refuses wtype's protocol (GNOME, KDE): its X11 side takes xdotool.
  typer("wtype", 1);
  dictate(0);
  EXPECT_EQ(typed("xdotool"), "type|--clearmodifiers|--|go forward ten meters|");
}

TEST_F(TypeIntoTheSession, WithoutATyperItNamesThePackagesAndKeepsTheText) {
  ::setenv("DISPLAY", ":0", 1);  // an X session without xdotool
  const Lines lines = dictate(1);
  EXPECT_EQ(lines.back(), "final: go forward ten meters");
  EXPECT_NE(errors_.find("install wtype"), std::string::npos) << errors_;
  EXPECT_NE(errors_.find("or xdotool (X11)"), std::string::npos) << errors_;
  // A typer that fails says so, too.
  typer("xdotool", 1);
  dictate(1);
  EXPECT_NE(errors_.find("could not type the text with xdotool"), std::string::npos) << errors_;
}

}  // namespace
}  // namespace nelo::test
