#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/display.h"

namespace nelo::client {

// One way of typing text into the focused window: a program and its arguments before the text.
struct Typer {
  std::string program;
  std::vector<std::string> arguments;
  bool operator==(const Typer&) const = default;
};

// What the session offers for typing, as found at run time.
struct TypingSession {
  bool wayland = false;                               // WAYLAND_DISPLAY is set
  bool x11 = false;                                   // DISPLAY is set
  std::function<bool(const std::string&)> installed;  // whether a program is on PATH
};

// The typers to try, in order: wtype on Wayland (wlroots compositors speak its protocol; GNOME
// and KDE do not, and their X11 applications take xdotool), then xdotool type where there is an
// X display. Empty when the session has neither display or neither program.
std::vector<Typer> typersFor(const TypingSession& session);

// The session of this process: its environment and PATH.
TypingSession currentTypingSession();

// Types `text` with the first typer that works; why none did, naming the packages to install,
// when none does.
std::optional<std::string> typeText(const std::string& text, const std::vector<Typer>& typers);

// nelo-dictate --type: the final text typed into the focused window, beside the displays that
// show it (on the terminal or standard output, so a text that cannot be typed is not lost).
class TypedOutput : public Display {
 public:
  void update(const Dictation&, Change) override {}
  void note(std::string_view) override {}
  void finish(const Dictation& dictation) override;

  // Whether typing the final text failed.
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

}  // namespace nelo::client
