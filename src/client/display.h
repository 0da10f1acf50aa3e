#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "host/dictation.h"

namespace nelo::client {

using host::Change;
using host::Dictation;
using host::Phase;

// Shows a dictation to the person who runs nelo-dictate.
class Display {
 public:
  virtual ~Display() = default;

  // After each event that changed something.
  virtual void update(const Dictation& dictation, Change change) = 0;
  // A line the engine wrote on its standard error.
  virtual void note(std::string_view line) = 0;
  // The terminal changed its size.
  virtual void resized() {}
  // Once, at the end: the final text, "cancelled" or the error. A dictation that has not ended
  // (the engine stopped without a word) shows nothing more; the caller says why.
  virtual void finish(const Dictation& dictation) = 0;
};

// Several displays as one: each gets every call, in order.
class DisplayGroup : public Display {
 public:
  void add(std::unique_ptr<Display> display) { displays_.push_back(std::move(display)); }
  void update(const Dictation& dictation, Change change) override;
  void note(std::string_view line) override;
  void resized() override;
  void finish(const Dictation& dictation) override;

 private:
  std::vector<std::unique_ptr<Display>> displays_;
};

// The line that ends a dictation in every display ("final: <text>", "cancelled", "error:
// <message> (<code>)"); a language the engine cannot serve adds a line naming those it can.
std::string outcomeLine(const Dictation& dictation);

}  // namespace nelo::client
