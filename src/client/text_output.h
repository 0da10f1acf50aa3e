#pragma once

#include <optional>

#include "client/display.h"

namespace nelo::client {

// Only the result, for a shell that captures it (text=$(nelo-dictate)) or a file: the final text
// as dictated, its line feeds kept, and one line feed after it; nothing when nothing was
// recognised. With `errors`, which stands in for a live view where there is none, the engine's
// notes, "cancelled" and the error go there as lines of their own.
class TextOutput : public Display {
 public:
  TextOutput(int output, std::optional<int> errors) : output_(output), errors_(errors) {}

  void update(const Dictation&, Change) override {}
  void note(std::string_view line) override;
  void finish(const Dictation& dictation) override;

 private:
  int output_;
  std::optional<int> errors_;
};

}  // namespace nelo::client
