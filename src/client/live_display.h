#pragma once

#include <string>
#include <vector>

#include "client/display.h"
#include "client/live_frame.h"

namespace nelo::client {

// The dictation on a terminal as a block redrawn in place (see liveFrame), never taller than the
// terminal and drawn anew for its size when it changes. At the end the block gives way to the
// final text, "cancelled" or the error; or, when the final text goes elsewhere (standard output
// captured by a shell), to nothing but "cancelled" or the error.
class LiveDisplay : public Display {
 public:
  enum class FinalText { shown, elsewhere };
  LiveDisplay(int terminal, FinalText finalText) : terminal_(terminal), finalText_(finalText) {}
  LiveDisplay(const LiveDisplay&) = delete;
  LiveDisplay& operator=(const LiveDisplay&) = delete;
  // Shows the cursor again, however the dictation ended.
  ~LiveDisplay() override;

  void update(const Dictation& dictation, Change change) override;
  void note(std::string_view line) override;
  void resized() override;
  void finish(const Dictation& dictation) override;

 private:
  // Erases the block, writes `before` in its place and draws the dictation's block below it (or
  // none), in one write.
  void redraw(const std::string& before, bool withBlock);
  ScreenSize screenSize() const;

  int terminal_;
  FinalText finalText_;
  Dictation shown_;                // what the block shows, for drawing it again
  std::vector<size_t> rowWidths_;  // the columns each of the block's rows took when drawn
  size_t drawnColumns_ = 0;        // the terminal's width then
  bool cursorHidden_ = false;
  std::vector<std::string> frame_;  // the block's rows, to skip redrawing an unchanged block
};

}  // namespace nelo::client
