#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "client/enrolment/adaptation.h"

namespace nelo::client {

// What enrolment shows: on a terminal, the prompt with a level meter redrawn in place on its own
// line, then the adaptation on a screen of its own; elsewhere, one plain line per step, for
// scripts that read the prompts and follow along.
class EnrolView {
 public:
  EnrolView(int fd, bool terminal) : fd_(fd), terminal_(terminal) {}

  // The speaker may finish once `enough` prompts are read.
  void prompt(size_t number, size_t total, const std::string& text, size_t enough);
  void listening();
  void level(double level);
  void recorded(double seconds);
  void note(const std::string& text);

  // The adaptation to `count` recordings ("prompts", as `readings` names them), `heldBack` of
  // which check it. On a terminal the readings scroll away and a screen of its own lists the
  // steps, each marked once done with the time it took, the one under way with how far it has
  // come and for how long; elsewhere one line as each step begins ("adapting: ...").
  void beginAdapting(size_t count, size_t heldBack, const std::string& readings);
  // Where the adaptation is.
  void adapting(const AdaptationProgress& progress);
  // The last step, once the adapted model is to be kept: it is saved, and loaded by the
  // engine's checker before it replaces anything.
  void saving();
  // The last step under way is done, or (not `completed`) stopped short; the list stays.
  void endAdapting(bool completed);

  // A line of its own, after whatever was being redrawn.
  void line(const std::string& text);

  // "[####----]": `fraction` of the cells filled.
  static std::string bar(double fraction, char filled, char empty, size_t cells = 30);

 private:
  using Clock = std::chrono::steady_clock;
  struct Step {
    std::string words;
    std::optional<Clock::time_point> began = std::nullopt;
    std::optional<Clock::time_point> ended = std::nullopt;
    bool stopped = false;
    size_t done = 0, total = 0;
  };

  // Step `index` is under way, with `done` of `total` of its work; those before it are done.
  void begin(size_t index, size_t done, size_t total);
  void redraw(const std::string& text);
  void endRedrawn();
  void drawSteps();
  std::string stepRow(const Step& step, size_t wordsWidth) const;

  int fd_;
  bool terminal_;
  bool redrawing_ = false;  // a line is being redrawn in place
  std::vector<Step> steps_;
  bool adaptingEnded_ = false;
  size_t drawnRows_ = 0;  // rows of the adaptation's screen above the cursor
};

}  // namespace nelo::client
