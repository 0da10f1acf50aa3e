#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/dictation.h"
#include "host/engine_process.h"
#include "host/line_splitter.h"

namespace nelo::host {

// One dictation of an engine we started, run as the protocol asks of every host, whatever the
// host shows: its output read as events into a Dictation, "start" sent once it is ready, a stop
// or cancel asked for at any moment kept or carried out as it can be, and the engine reaped at
// the end. The host watches output() and errors() in its own loop and calls the read functions
// when they are readable.
class DictationRun {
 public:
  // Starts `path` with `args`; the reason when it cannot be started. `phrases` go with "start"
  // as its contextual strings.
  static std::variant<DictationRun, std::string> start(const std::string& path,
                                                       const std::vector<std::string>& args,
                                                       std::vector<std::string> phrases);
  // Takes an engine already started (nelo-dictate starts it before it knows how to show it).
  DictationRun(EngineProcess engine, std::vector<std::string> phrases);

  DictationRun(DictationRun&&) noexcept = default;
  DictationRun& operator=(DictationRun&&) = delete;

  const Dictation& dictation() const { return dictation_; }

  // The descriptors to watch, or -1 once their end has been read.
  int output() const { return outputOpen_ ? engine_.output() : -1; }
  int errors() const { return errorsOpen_ ? engine_.errors() : -1; }
  // Whether anything more can come: until the end of both outputs.
  bool running() const { return outputOpen_ || errorsOpen_; }

  // Reads what is waiting on the engine's output and tells `changed` what each line changed, in
  // order, once the run has acted on it ("start" at "ready").
  void readOutput(const std::function<void(Change)>& changed);
  // Reads what is waiting on the engine's standard error, line by line.
  void readErrors(const std::function<void(std::string_view)>& line);

  // Asks for the final text. Before "ready" it is kept and sent right after "start"; once a
  // stop or cancel has been sent, or the dictation has ended, it does nothing.
  void stop();
  // Abandons the dictation. An engine that reads no commands yet, or that was told to end and
  // so listens no more, is ended at once: it has nothing to save.
  void cancel();
  // Whether "stop" or "cancel" has gone to the engine, or it was ended.
  bool toldToEnd() const { return toldToEnd_ || killed_; }

  // Ends the engine at once: the host cannot follow it any more.
  void abandon() {
    engine_.kill();
    killed_ = true;
  }
  // Waits for the engine to end and returns its exit status. A dictation we ended ourselves
  // without an outcome counts as cancelled.
  int finish();

 private:
  void onPhase();
  // Sends the command that ends the dictation; the engine reads nothing after it, so its input
  // closes at once.
  void end(const char* command);

  EngineProcess engine_;
  std::vector<std::string> phrases_;
  Dictation dictation_;
  LineSplitter outputLines_, errorLines_;
  bool outputOpen_ = true;
  bool errorsOpen_ = true;
  bool stopWhenReady_ = false;
  bool toldToEnd_ = false;
  bool killed_ = false;
};

// The "start" command line with its contextual strings.
std::string startCommand(const std::vector<std::string>& phrases);

}  // namespace nelo::host
