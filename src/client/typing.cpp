/*
 * Types a finished dictation into a window by running an outside program, wtype or xdotool.
 * finish() takes a fresh look at the session's environment, typersFor() turns that into an ordered
 * list of candidates, and typeText() runs them in turn until one exits with 0. A reason comes back
 * only when none did; it is written to standard error and remembered in failed_.
 */
#include "client/typing.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "client/terminal_text.h"

extern char** environ;

namespace nelo::client {

namespace {

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const auto file = std::filesystem::path(folder) / program;
    if (::access(file.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs a typer to its end; whether it typed (exit status 0). Its own messages go to our
// standard error.
bool run(const Typer& typer, const std::string& text) {
  std::vector<std::string> argv{typer.program};
  argv.insert(argv.end(), typer.arguments.begin(), typer.arguments.end());
  argv.push_back(text);
  // These point into argv's own strings, so argv must stay unchanged until the spawn; the null
  // pointer marks the end of the list.
  std::vector<char*> pointers;
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, typer.program.c_str(), nullptr, nullptr, pointers.data(), environ) != 0) {
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait; without the retry a typer still at work would count as failed
  // and the next would type the text again.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<Typer> typersFor(const TypingSession& session) {
  std::vector<Typer> typers;
  // With both displays set, wtype comes first and xdotool is the fallback. The "--" ends the
  // options, so a text such as "-5 degrees" is typed rather than read as a flag.
  if (session.wayland && session.installed("wtype")) typers.push_back({"wtype", {"--"}});
  if (session.x11 && session.installed("xdotool")) {
    typers.push_back({"xdotool", {"type", "--clearmodifiers", "--"}});
  }
  return typers;
}

TypingSession currentTypingSession() {
  return {set("WAYLAND_DISPLAY"), set("DISPLAY"), onPath};
}

std::optional<std::string> typeText(const std::string& text, const std::vector<Typer>& typers) {
  for (const auto& typer : typers) {
    if (run(typer, text)) return std::nullopt;
  }
  if (typers.empty()) {
    return "cannot type into a window: install wtype (Wayland: Sway and other wlroots "
           "compositors) or xdotool (X11), and run from the desktop session";
  }
  std::string tried;
  for (const auto& typer : typers) tried += (tried.empty() ? "" : " and ") + typer.program;
  return "could not type the text with " + tried +
         " (GNOME and KDE on Wayland take neither: use the input method there, "
         "docs/input-method.md)";
}

void TypedOutput::finish(const Dictation& dictation) {
  if (dictation.phase != Phase::finished || dictation.transcript.empty()) return;
  const auto failure = typeText(dictation.transcript, typersFor(currentTypingSession()));
  if (!failure) return;
  failed_ = true;
  writeAll(STDERR_FILENO, "nelo-dictate: " + *failure + "\n");
}

}  // namespace nelo::client
