#pragma once

#include <string>

namespace nelo {

// The stages a dictation reports on its way to its end.
enum class DictationState {
  preparing,    // the first report after start
  downloading,  // the language model is being installed; nothing of it is done yet
  listening,    // capture and recognition run
  finalizing,   // after stop, before the final transcript
};

// Everything a dictation tells its host, and nothing else. The sessions and the level meter
// report through it; they never learn how the host hears of a report, nor what becomes of the
// process after the end. The engine's outlet (app/) writes each report as a protocol line and
// ends the process after the last one; a test's outlet records them.
//
// Safe from any thread. A dictation ends with exactly one of final(), cancelled() and failed()
// and reports nothing after it. The outlet may end the process inside that call; when the call
// returns, the operation that made it returns too.
class DictationOutlet {
 public:
  DictationOutlet() = default;
  DictationOutlet(const DictationOutlet&) = delete;
  DictationOutlet& operator=(const DictationOutlet&) = delete;
  virtual ~DictationOutlet() = default;

  // "finalizing" never waits for the host; the others may.
  virtual void state(DictationState state) = 0;
  // How much of the model's download is done, from 0 to 1, each time the platform says.
  virtual void downloadProgress(double fractionCompleted) = 0;
  // The input level from 0 to 1, on the capture thread: never waits for anything, the host
  // least of all, and may be dropped when it cannot go out at once.
  virtual void level(double value) = 0;
  // The whole transcript so far. Never waits for the host.
  virtual void partial(const std::string& text) = 0;

  // The end of a stopped dictation with its whole transcript; it comes after every report made
  // before it.
  virtual void final(const std::string& text) = 0;
  // The end of a cancelled dictation, at once: nothing is awaited.
  virtual void cancelled() = 0;
  // The end of a failed dictation: `code` is a short word ("engine_failed"), `message` says what
  // went wrong. It comes after every report made before it.
  virtual void failed(const std::string& code, const std::string& message) = 0;
};

}  // namespace nelo
