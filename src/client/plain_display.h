#pragma once

#include <optional>

#include "client/display.h"

namespace nelo::client {

// One line per change, for logs and pipes: "listening", "downloading 40%", "partial: go
// forward", and at the end "final: go forward ten meters", "cancelled" or "error: <message>
// (<code>)". Levels are left out. The engine's standard error goes to ours.
class PlainDisplay : public Display {
 public:
  PlainDisplay(int output, int errors) : output_(output), errors_(errors) {}

  void update(const Dictation& dictation, Change change) override;
  void note(std::string_view line) override;
  void finish(const Dictation& dictation) override;

 private:
  void line(std::string_view text);

  int output_;
  int errors_;
  std::optional<int> percent_;  // the download percentage last shown
};

}  // namespace nelo::client
