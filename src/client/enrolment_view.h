#pragma once

#include <string>

namespace nelo::client {

// What enrolment shows: on a terminal, the prompt with a level meter and then a progress bar,
// each redrawn in place on its own line; elsewhere, one plain line per step, for scripts that
// read the prompts and follow along.
class EnrolView {
 public:
  EnrolView(int fd, bool terminal) : fd_(fd), terminal_(terminal) {}

  // The speaker may finish once `enough` prompts are read.
  void prompt(size_t number, size_t total, const std::string& text, size_t enough);
  void listening();
  void level(double level);
  void recorded(double seconds);
  void note(const std::string& text);
  void progress(double fraction, const std::string& step);
  // A line of its own, after whatever was being redrawn.
  void line(const std::string& text);

  // "[####----]": `fraction` of the cells filled.
  static std::string bar(double fraction, char filled, char empty, size_t cells = 30);

 private:
  void redraw(const std::string& text);
  void endRedrawn();

  int fd_;
  bool terminal_;
  bool redrawing_ = false;  // a line is being redrawn in place
  std::string lastStep_;
};

}  // namespace nelo::client
