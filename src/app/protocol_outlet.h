#pragma once

#include <string>

#include "outlet/dictation_outlet.h"
#include "protocol/event_writer.h"

namespace nelo {

// The engine's outlet: each report as its protocol line on standard output, and the end as the
// last line, after which the process ends ("final" and "cancelled" with status 0, "error" with
// 1). "partial" and "finalizing" go through an EventWriter, so that results and the stop go on
// while a slow host reads them; the input level is skipped when it cannot be written at once.
class ProtocolOutlet final : public DictationOutlet {
 public:
  void state(DictationState state) override;
  void downloadProgress(double fractionCompleted) override;
  void level(double value) override;
  void partial(const std::string& text) override;
  // The lines still queued come first: the transcript is complete already, the host has only to
  // read them.
  [[noreturn]] void final(const std::string& text) override;
  [[noreturn]] void cancelled() override;
  [[noreturn]] void failed(const std::string& code, const std::string& message) override;

 private:
  EventWriter writer_;
};

}  // namespace nelo
