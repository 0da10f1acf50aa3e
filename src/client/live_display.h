#pragma once

#include <string>
#include <vector>

#include "client/display.h"

namespace nelo::client {

// The dictation on a terminal as a small block redrawn in place: the state and the keys, the
// download bar or the level meter, and the transcript, which may wrap over several rows. At the
// end the block gives way to the final text, "cancelled" or the error.
class LiveDisplay : public Display {
 public:
  explicit LiveDisplay(int terminal) : terminal_(terminal) {}
  LiveDisplay(const LiveDisplay&) = delete;
  LiveDisplay& operator=(const LiveDisplay&) = delete;
  // Shows the cursor again, however the dictation ended.
  ~LiveDisplay() override;

  void update(const Dictation& dictation, Change change) override;
  void note(std::string_view line) override;
  void finish(const Dictation& dictation) override;

 private:
  // Erases the block, writes `before` in its place and draws `frame` below it, in one write.
  void redraw(const std::string& before, std::vector<std::string> frame);
  size_t columns() const;

  int terminal_;
  std::vector<std::string> frame_;  // the block on screen, for redrawing it after a note
  size_t rows_ = 0;                 // the terminal rows it takes
  bool cursorHidden_ = false;
};

// The block's lines for a dictation, without escape sequences.
std::vector<std::string> liveFrame(const Dictation& dictation);

}  // namespace nelo::client
